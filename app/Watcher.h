// The watcher run mode, `--watch [SECONDS]`: one process per desktop session, without a
// window, that starts the full-screen saver (this program with /s) when the session has been
// idle for the time chosen in the settings (or SECONDS), waits for it to end and watches again.
#pragma once

// Whether the command line asks for the watcher (its first argument is --watch).
bool IsWatchCommand(int argc, char** argv);
// Runs the watcher until SIGTERM, SIGINT, SIGHUP or the end of the session; the exit code.
int RunWatcher(int argc, char** argv);
