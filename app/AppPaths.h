// Files beside the program: its own path in long form with the extension replaced. The INI
// file and the movie list live there too unless that folder cannot be written or is the
// installed program's folder.
#pragma once

#include "atlstr.h"

// The program's path (long form) with its extension replaced by ext ("ini", "mflst", ...).
CString GetProgramPathWithExtension(const wchar_t* ext);
// Decides, once at start-up, where the INI file and the movie list live: beside the program
// when its folder can be written and is not the installed one (".../lib/orvane-movie-screen-saver",
// shared by every user), otherwise in the user's configuration folder under
// "orvane-movie-screen-saver". Nothing is made here: until PrepareSettingsFolder, a file
// that folder does not hold yet is read from beside the program.
void DecideSettingsFolder();
// Makes the user's folder, when the settings live there, and copies into it the files found
// beside the program that it does not hold yet. Called by the modes that store settings.
void PrepareSettingsFolder();
// The INI file: the program's base name with extension "ini" in the settings folder.
CString GetIniFilePath();
// The movie list file: the program's base name with extension "mflst" in the settings folder.
CString GetMovieListFilePath();
