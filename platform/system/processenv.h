// The process command line and environment.
#pragma once

#include "wintypes.h"

// The command line as a host would pass it: argv rebuilt, each token holding white space
// (or empty) enclosed in double quotes. Valid after SetCommandLineFromArgs.
LPCWSTR GetCommandLineW();
void SetCommandLineFromArgs(int argc, char** argv);
// Tests give the command line as a host would write it.
void SetCommandLineForTesting(LPCWSTR commandLine);

// Gives XDG_RUNTIME_DIR a private folder when the session set none (started from a script,
// under Xvfb, as root): <base>/runtime-<uid>, mode 0700, used only when it is the user's own
// folder; otherwise a fresh one beside it. A set XDG_RUNTIME_DIR is left alone.
void ProvideRuntimeDirectory(const char* base = "/tmp");

// Keeps the libraries from starting a D-Bus session bus when the session has none: without
// DBUS_SESSION_BUS_ADDRESS and without a bus socket at $XDG_RUNTIME_DIR/bus, D-Bus is turned off
// for this process. (Qt would fork dbus-launch for its accessibility bridge on the first shown
// window, and leave a bus daemon behind; with no session bus no screen reader listens anyway.)
// A bus on a local socket that does not answer the first step of a connection within a second
// (a stopped or hung daemon) is turned off the same way: Qt's calls on it would wait 25 s each.
void KeepSessionBusOffWithoutSession();
// Whether a D-Bus server at the address (unix: paths and abstract names) answers the first
// step of a connection within timeoutMs; true for transports that are not probed here.
bool SessionBusAnswers(const char* address, int timeoutMs);
