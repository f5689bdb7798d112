// The INI reader on any bytes, and writes into a copy of them: what is written reads back,
// other keys keep their values, and adding then deleting a key leaves the other lines as they were.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "profileapi.h"
#include "utf8text.h"

namespace {
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What adding a key and deleting it again may leave beyond the original bytes: a line end on a
// last line that had none, and the section header when the section was new.
bool OnlyAddedHeader(std::string_view rest) {
  for (std::string_view end : {"\r\n", "\n", "\r"}) {
    if (rest.starts_with(end)) {
      rest.remove_prefix(end.size());
      break;
    }
  }
  if (rest.empty()) return true;
  if (!rest.starts_with("[Ver1]")) return false;
  rest.remove_prefix(6);
  return rest == "\r\n" || rest == "\n" || rest == "\r";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryFile file(data, size);
  const std::wstring path = file.path();
  for (const wchar_t* key : {L"Pos", L"Mute", L"\u8868\u793A\u65B9\u6CD5_x"}) {
    GetPrivateProfileIntW(L"Ver1", key, 5, path.c_str());
    ReadPrivateProfileString(L"Ver1", key, L"d", path.c_str());
  }
  wchar_t small[4];
  GetPrivateProfileStringW(L"ver1", L"initialdir", L"", small, 4, path.c_str());

  static const WorkFile workFile("saver.ini");
  const std::string& work = workFile.path();
  const std::wstring wideWork = Utf8ToWide(work);
  const wchar_t* ini = wideWork.c_str();
  const std::string original(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(work, std::ios::binary | std::ios::trunc);
    out << original;
    if (!out) return 0;
  }
  const wchar_t* absent = L"\n";  // no stored value holds a line end
  const bool hadPos = ReadPrivateProfileString(L"Ver1", L"Pos", absent, ini) != CString(absent);
  const CString mute = ReadPrivateProfileString(L"Ver1", L"Mute", absent, ini);

  // The file is readable and writable: every write succeeds and reads back.
  for (const wchar_t* value : {L"-42", L" \"x\" ", L""}) {
    if (!WritePrivateProfileStringW(L"Ver1", L"Pos", value, ini)) std::abort();
    if (ReadPrivateProfileString(L"ver1", L"POS", absent, ini) != CString(value)) std::abort();
    if (ReadPrivateProfileString(L"Ver1", L"Mute", absent, ini) != mute) std::abort();
  }
  // A value from the input's last bytes is stored and read back, or refused with the file kept.
  const std::wstring tail = Utf8ToWide(original.substr(size - std::min<std::size_t>(size, 12)));
  const std::string beforeTail = ReadAll(work);
  if (WritePrivateProfileStringW(L"Ver1", L"Pos", tail.c_str(), ini)) {
    if (ReadPrivateProfileString(L"Ver1", L"Pos", absent, ini) != CString(tail.c_str())) std::abort();
  } else if (ReadAll(work) != beforeTail) {
    std::abort();
  }
  if (!WritePrivateProfileStringW(L"Ver1", L"Pos", L"-42", ini)) std::abort();
  if (GetPrivateProfileIntW(L"Ver1", L"Pos", 0, ini) != static_cast<UINT>(-42)) std::abort();
  if (!WritePrivateProfileStringW(L"Ver1", L"Pos", nullptr, ini)) std::abort();
  if (ReadPrivateProfileString(L"Ver1", L"Pos", absent, ini) != CString(absent)) std::abort();
  if (ReadPrivateProfileString(L"Ver1", L"Mute", absent, ini) != mute) std::abort();
  if (!hadPos) {
    const std::string after = ReadAll(work);
    if (!after.starts_with(original) || !OnlyAddedHeader(std::string_view(after).substr(original.size()))) {
      std::abort();
    }
  }
  return 0;
}
