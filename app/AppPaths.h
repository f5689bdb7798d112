// Files beside the program: its own path in long form with the extension replaced. The INI
// file and the movie list live there too unless that folder cannot be written.
#pragma once

#include "atlstr.h"

// The program's path (long form) with its extension replaced by ext ("ini", "mflst", ...).
CString GetProgramPathWithExtension(const wchar_t* ext);
// Decides, once at start-up, where the INI file and the movie list live: beside the program
// when its folder can be written, otherwise in the user's configuration folder under
// "orvane-movie-screen-saver", where copies found beside the program are placed on first use.
void DecideSettingsFolder();
// The INI file: the program's base name with extension "ini" in the settings folder.
CString GetIniFilePath();
// The movie list file: the program's base name with extension "mflst" in the settings folder.
CString GetMovieListFilePath();
