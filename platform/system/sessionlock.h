// Marks held by running processes of the program in the user's runtime folder
// ($XDG_RUNTIME_DIR): advisory locks on files there, released by the kernel when the process
// ends however it ends.
#pragma once

#include <string>

// Holds the lock `name` for the rest of the process (shared: several processes may hold it;
// exclusive: one only). False when it cannot be had (held exclusively by another process,
// or, for an exclusive lock, held at all); `holder` then receives the first line of the
// lock file, which an exclusive holder fills with its process id.
bool HoldSessionLock(const std::string& name, bool exclusive, std::string* holder = nullptr);

// Whether another process holds the lock `name`.
bool SessionLockHeld(const std::string& name);

// The process id written by the exclusive holder of the lock `name`; 0 when nobody holds it.
int SessionLockHolder(const std::string& name);

// The lock names of a running full-screen or hosted saver and of the watcher in this desktop
// session (the Wayland display, else the X display, names the session).
std::string SaverLockName();
std::string WatcherLockName();
