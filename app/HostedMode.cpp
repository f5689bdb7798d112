// The command line of the Linux screen-saver hosts: the saver drawing inside a window that
// the host made and hands over by id.
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>

#include "app/OrvaneMovieScreenSaverApp.h"

namespace {

// "--name" or "-name".
bool IsHostOption(const wchar_t* token, const wchar_t* name) {
  if (token[0] != L'-') return false;
  if (token[1] == L'-') ++token;
  return std::wcscmp(token + 1, name) == 0;
}

// A window id in hex ("0x…") or decimal, the whole text; null when it is none.
HWND ParseWindowId(const wchar_t* text) {
  if (!text) return nullptr;
  int base = 10;
  if (text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
    base = 16;
    text += 2;
  }
  if (!std::iswxdigit(static_cast<wint_t>(text[0]))) return nullptr;
  wchar_t* end = nullptr;
  const unsigned long long id = std::wcstoull(text, &end, base);
  if (*end != L'\0' || id == 0 || id > 0xFFFFFFFFull) return nullptr;
  return HwndFromId(id);
}

HWND WindowIdFromEnvironment() {
  const char* value = std::getenv("XSCREENSAVER_WINDOW");
  if (!value) return nullptr;
  std::wstring text;
  for (const char* p = value; *p; ++p) text += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return ParseWindowId(text.c_str());
}

}  // namespace

HWND COrvaneMovieScreenSaverApp::DecideHostedMode(const CommandLineArgs& args) {
  HWND host = nullptr;
  int mute = -1, shuffle = -1;
  for (std::size_t i = 1; i < args.tokens.size(); ++i) {
    const wchar_t* token = args.tokens[i];
    if (IsHostOption(token, L"root")) {
      m_bHosted = true;
      host = WindowIdFromEnvironment();
    } else if (IsHostOption(token, L"window-id")) {
      m_bHosted = true;
      host = i + 1 < args.tokens.size() ? ParseWindowId(args.tokens[++i]) : nullptr;
    } else if (IsHostOption(token, L"mute") || IsHostOption(token, L"no-mute")) {
      mute = IsHostOption(token, L"mute") ? TRUE : FALSE;
    } else if (IsHostOption(token, L"shuffle") || IsHostOption(token, L"no-shuffle")) {
      shuffle = IsHostOption(token, L"shuffle") ? TRUE : FALSE;
    }
  }
  if (!m_bHosted) return nullptr;
  m_nRunMode = MODE_SAVER;
  // The host's options hold for this run only: nothing in this mode writes them to the INI.
  if (mute >= 0) m_bMute = mute;
  if (shuffle >= 0 && shuffle != m_bShuffle) {
    m_bShuffle = shuffle;
    BuildPlayOrder();
  }
  return host;
}

bool COrvaneMovieScreenSaverApp::NamesForeignWindow() {
  CommandLineArgs args;
  SplitCommandLine(args);
  if (args.tokens.size() < 2) return false;
  const wchar_t* mode = args.tokens[1];
  if (IsSwitch(mode, L'p')) return true;
  if (IsSwitch(mode, L'c')) return mode[(mode[0] == L'-' || mode[0] == L'/') ? 2 : 1] == L':';
  for (std::size_t i = 1; i < args.tokens.size(); ++i)
    if (IsHostOption(args.tokens[i], L"root") || IsHostOption(args.tokens[i], L"window-id")) return true;
  return false;
}
