// SIGTERM, SIGINT and SIGHUP end the program as a close by the user does: each window's last
// steps still run (the saver stores its resume point), and the exit status is 0.
#pragma once

// Once, as early as the process can run code of its own (before main): from then on an end
// signal is kept until the program can act on it, instead of ending the process at once. One
// that comes before the program has started its windows ends it then with 0, before anything
// is made or stored.
void CatchEndSignalsFromStart();
// Whether an end signal has come since CatchEndSignalsFromStart (or the framework's start).
bool EndSignalReceived();
