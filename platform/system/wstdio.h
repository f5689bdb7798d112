// The runtime's wide-named file opening.
#pragma once

#include <cstdio>

// fopen with a wide file name and mode ("rb", "wb", ...). For reading only regular files
// open (anything else fails as an absent file does), and the call never waits in open().
std::FILE* _wfopen(const wchar_t* fileName, const wchar_t* mode);
