/*
 * Converts between wide text and bytes for two code pages. UTF-8 goes through the utf8text
 * helpers, and CP932 (also used for CP_ACP) goes through iconv descriptors, one per thread and
 * direction. Convert runs iconv over the whole input, grows its output as needed and puts a
 * replacement in place of each unit that cannot be converted. The two public functions then apply
 * the count-only rule and the buffer-size rule to the result.
 */
#include "stringapiset.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "utf8text.h"

namespace {

constexpr wchar_t kUndefinedCharacter = 0x30FB;

const char* CodePageName(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case 932:
      return "CP932";
    case CP_UTF8:
      return "UTF-8";
    default:
      return nullptr;
  }
}

// One conversion descriptor per thread and direction, opened at first use.
class Converter {
 public:
  // iconv_open reports failure as (iconv_t)-1; ok() tests for that value, and the destructor does
  // not close a descriptor that failed to open.
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

iconv_t ToWide() {
  // thread_local because an iconv descriptor holds conversion state. Each thread opens its own
  // descriptor on its first call.
  thread_local Converter cp932("WCHAR_T", "CP932");
  return cp932.ok() ? cp932.get() : reinterpret_cast<iconv_t>(-1);
}

iconv_t FromWide() {
  thread_local Converter cp932("CP932", "WCHAR_T");
  return cp932.ok() ? cp932.get() : reinterpret_cast<iconv_t>(-1);
}

// Runs the whole input through cd. An input unit that cannot be converted (unitBytes wide)
// is replaced by `replacement` in the output; *replaced tells whether that happened.
bool Convert(iconv_t cd, const char* input, std::size_t inputBytes, std::size_t unitBytes,
             const std::string& replacement, std::string& output, bool* replaced) {
  // Resets any shift state left on this per-thread descriptor by an earlier call.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // The first size is an estimate. Example: 10 CP932 bytes give 36 bytes of room. Ten one-byte
  // characters need 40 bytes with Linux's 4-byte wchar_t, so E2BIG doubles the room to 72 and the
  // loop goes on.
  output.assign(inputBytes * 2 + 16, '\0');
  char* in = const_cast<char*>(input);
  std::size_t inLeft = inputBytes;
  std::size_t written = 0;
  while (inLeft > 0) {
    char* out = output.data() + written;
    std::size_t outLeft = output.size() - written;
    const std::size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
    // written is worked out again after every call, failures included, because iconv converts what
    // it can before it stops.
    written = output.size() - outLeft;
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      output.resize(output.size() * 2);
    } else if (errno == EILSEQ || errno == EINVAL) {
      // Both EILSEQ and EINVAL (a sequence cut short at the end) skip one unit: one byte of CP932
      // input, or one wchar_t of wide input, and never more than is left.
      const std::size_t skip = unitBytes < inLeft ? unitBytes : inLeft;
      in += skip;
      inLeft -= skip;
      if (output.size() - written < replacement.size() + 16) output.resize(output.size() * 2 + replacement.size());
      std::memcpy(output.data() + written, replacement.data(), replacement.size());
      written += replacement.size();
      if (replaced) *replaced = true;
      // Clears any shift state the bad sequence left behind before conversion goes on.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else {
      return false;
    }
  }
  output.resize(written);
  return true;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, LPCSTR multiByte, int cbMultiByte, LPWSTR wideChar,
                        int cchWideChar) {
  // Flags are ignored. A negative cchWideChar or an empty input fails at once.
  if (!CodePageName(codePage) || !multiByte || cbMultiByte == 0 || cchWideChar < 0) return 0;
  const std::size_t inputBytes =
      cbMultiByte < 0 ? std::strlen(multiByte) + 1 : static_cast<std::size_t>(cbMultiByte);
  std::string bytes;
  if (codePage == CP_UTF8) {
    const std::wstring text = Utf8ToWide(std::string_view(multiByte, inputBytes));
    bytes.assign(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  } else {
    iconv_t cd = ToWide();
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    const wchar_t undefined = kUndefinedCharacter;
    // The output of this direction is raw wchar_t bytes, so the replacement is the bytes of one
    // wchar_t.
    const std::string replacement(reinterpret_cast<const char*>(&undefined), sizeof(wchar_t));
    if (!Convert(cd, multiByte, inputBytes, 1, replacement, bytes, nullptr)) return 0;
  }
  const std::size_t count = bytes.size() / sizeof(wchar_t);
  if (cchWideChar == 0) return static_cast<int>(count);
  // A buffer that is too small gets nothing and the call returns 0; a cut-short result is never
  // written.
  if (!wideChar || count > static_cast<std::size_t>(cchWideChar)) return 0;
  std::memcpy(wideChar, bytes.data(), count * sizeof(wchar_t));
  return static_cast<int>(count);
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWSTR wideChar, int cchWideChar, LPSTR multiByte,
                        int cbMultiByte, LPCSTR defaultChar, BOOL* usedDefaultChar) {
  // Cleared first, so every failure path reports that no replacement was made.
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  if (!CodePageName(codePage) || !wideChar || cchWideChar == 0 || cbMultiByte < 0) return 0;
  const std::size_t count = cchWideChar < 0 ? std::wcslen(wideChar) + 1 : static_cast<std::size_t>(cchWideChar);
  std::string bytes;
  bool replaced = false;
  if (codePage == CP_UTF8) {
    bytes = WideToUtf8(std::wstring_view(wideChar, count));
  } else {
    iconv_t cd = FromWide();
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    const std::string replacement(1, defaultChar && defaultChar[0] ? defaultChar[0] : '?');
    if (!Convert(cd, reinterpret_cast<const char*>(wideChar), count * sizeof(wchar_t), sizeof(wchar_t), replacement,
                 bytes, &replaced)) {
      return 0;
    }
  }
  // The UTF-8 path never sets replaced, so for UTF-8 this stays FALSE.
  if (usedDefaultChar) *usedDefaultChar = replaced ? TRUE : FALSE;
  if (cbMultiByte == 0) return static_cast<int>(bytes.size());
  if (!multiByte || bytes.size() > static_cast<std::size_t>(cbMultiByte)) return 0;
  std::memcpy(multiByte, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}
