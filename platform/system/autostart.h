// The XDG autostart entry that starts the watcher (`--watch`) when the user's desktop starts:
// $XDG_CONFIG_HOME/autostart/orvane-movie-screen-saver-watch.desktop.
#pragma once

#include <string>

#include "atlstr.h"

// The entry's path; empty when no configuration folder is known.
CString GetAutostartEntryPath();
// The entry's text for the program at `programPath` (UTF-8); empty when the path cannot be
// written in an Exec line (it holds a control character).
std::string MakeAutostartEntry(const std::wstring& programPath);
// Writes the entry for the running program (making the folder), or removes it. True when the
// entry is as asked afterwards.
bool SetAutostartEntry(bool present);
// Starts the running program's watcher for this session, apart from this process (it says
// so and ends when one runs already). False when it cannot be started.
bool StartWatcher();
// Ends this session's watcher (SIGTERM), if one runs.
void StopWatcher();
