// The process's X connection beside Qt's: the device layer and the window checks share it.
#pragma once

// Xlib's names stay out of this header: its macros clash with the callers' names.
struct _XDisplay;
struct xcb_connection_t;

// Opened at the first call that finds an X server and kept for the life of the process, never
// closed: a connection made right after another one closed may be refused by the server. Any
// thread; null while no X server answers.
_XDisplay* SharedXDisplay();
// The same connection for xcb requests; null while there is none.
xcb_connection_t* SharedXcbConnection();
// Sets Xlib's I/O error handler for the whole process (after Qt, which sets its own): a lost
// connection to the X server ends the process at once with status 1.
void EndOnLostXConnection();
