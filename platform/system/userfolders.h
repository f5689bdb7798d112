// The user's folders on a Linux desktop and the few file operations made on them.
#pragma once

#include "atlstr.h"
#include "wintypes.h"

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config (the home folder from the user database when HOME is unset or empty).
// No trailing slash; empty when no home folder is known.
CString GetUserConfigFolder();

// True when files can be made in the folder (the caller's real user and group decide).
bool IsFolderWritable(LPCWSTR folder);

// Makes the folder and any missing parents (mode 0700 for the ones made); true when it
// exists as a folder afterwards.
bool CreateFolderTree(LPCWSTR folder);

// Copies the file to `to` unless `to` exists already. The copy appears whole or not at all:
// it is written beside `to` under a temporary name, then linked to `to`, which never
// replaces a file. True when a copy was made.
bool CopyFileIfAbsent(LPCWSTR from, LPCWSTR to);
