// The private-profile functions over an INI file (UTF-8 text, any number of leading byte-order
// marks; lines end in LF, CRLF or a lone CR). Section and key names match without regard to case
// or to the spaces and tabs around them; where a section or a key appears twice, the first one
// counts. Values are trimmed of spaces and tabs, and one pair of enclosing double quotes comes
// off; integers are read as leading decimal digits. Writes change only the lines they must,
// keeping every other byte of the file, and replace the file whole (a temporary file in the same
// folder renamed over it), as one read-change-replace that other processes' writes wait for
// (FileUpdate). Only a regular file is read; anything else reads as an absent file.
#pragma once

#include "atlstr.h"
#include "wintypes.h"

UINT GetPrivateProfileIntW(LPCWSTR appName, LPCWSTR keyName, INT defaultValue, LPCWSTR fileName);
// The value of a key (or the default), cut to fit the buffer; the characters copied. The
// section and the key must be given (names are not listed).
DWORD GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultValue, LPWSTR returnedString,
                               DWORD size, LPCWSTR fileName);
// A null value deletes the key, a null key the whole section (every copy of either). A value
// with blanks at its ends, or enclosed in quotes, is stored in quotes so that it reads back as
// given. FALSE, with the file left as it was, when the file could not be replaced or exists but
// cannot be read, and for a name or value that could not read back as given (a line end, a key
// with '=' or starting with ';' or '[', a section with ']', text that is not valid Unicode).
BOOL WritePrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR value, LPCWSTR fileName);

// The whole value of a key, whatever its length; the default (or empty text) when absent.
CString ReadPrivateProfileString(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultValue, LPCWSTR fileName);

// Groups this thread's profile calls on one file while it lives: the look-ups share one reading
// of the file, and the writes, each checked and answered at once as above, are stored together
// as one change by Commit or when the batch ends (one read-change-replace on the file as it is
// then, so that keys written meanwhile by another process stay). A write's TRUE inside a batch
// only says that it was accepted; whether it reached the file is Commit's answer. A batch made
// while another is open on the thread adds nothing: its writes go with the other's.
class ProfileBatch {
 public:
  explicit ProfileBatch(LPCWSTR fileName);
  ~ProfileBatch();
  ProfileBatch(const ProfileBatch&) = delete;
  ProfileBatch& operator=(const ProfileBatch&) = delete;

  // Stores the writes made so far as one change and ends the batch (later calls go to the
  // file one by one). False when they could not be stored (the file then as it was: a full
  // disk, a folder that cannot be written, a file that cannot be read); true when stored or
  // when there was nothing to store. A batch inside another stores nothing here and answers
  // true: the outer batch's Commit answers for its writes.
  bool Commit();

 private:
  bool opened_ = false;
};
