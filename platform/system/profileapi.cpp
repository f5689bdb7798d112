#include "profileapi.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileapi.h"
#include "utf8text.h"

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";

// A profile file as read: its leading byte-order marks, then its lines, each kept as the bytes
// it was stored with so that a write changes only the lines it means to. Look-ups and writes
// both work on this one reading.
struct Line {
  std::string bytes;  // without the line end
  std::string end;    // "\r\n", "\n", "\r", or empty on a last line without one
  std::wstring text;  // the bytes decoded
};

struct Profile {
  std::string marks;
  std::vector<Line> lines;
};

// Names and values are trimmed of spaces and tabs only, whatever the locale.
std::wstring_view Trim(std::wstring_view text) {
  while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.remove_suffix(1);
  return text;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}

// The section named by a "[name]" line.
std::optional<std::wstring_view> SectionOf(std::wstring_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != L'[') return std::nullopt;
  const std::size_t close = line.find(L']');
  if (close == std::wstring_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line and where its value starts (after the blanks that follow '=');
// comments (';'), section lines and other lines have none.
bool KeyOf(std::wstring_view line, std::wstring_view& key, std::size_t& valueStart) {
  const std::wstring_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == L';' || trimmed.front() == L'[') return false;
  const std::size_t equals = line.find(L'=');
  if (equals == std::wstring_view::npos) return false;
  key = Trim(line.substr(0, equals));
  valueStart = equals + 1;
  while (valueStart < line.size() && (line[valueStart] == L' ' || line[valueStart] == L'\t')) ++valueStart;
  return true;
}

// A stored value as read: trimmed, and one pair of enclosing double quotes taken off.
std::wstring_view ValueOf(std::wstring_view stored) {
  stored = Trim(stored);
  if (stored.size() >= 2 && stored.front() == L'"' && stored.back() == L'"') stored = stored.substr(1, stored.size() - 2);
  return stored;
}

// The form a value is stored in so that ValueOf gives it back.
std::wstring StoredForm(std::wstring_view value) {
  const bool quote = Trim(value).size() != value.size() ||
                     (value.size() >= 2 && value.front() == L'"' && value.back() == L'"');
  return quote ? L"\"" + std::wstring(value) + L"\"" : std::wstring(value);
}

Profile Parse(std::string_view bytes) {
  Profile profile;
  while (bytes.starts_with(kMark)) {
    profile.marks += kMark;
    bytes.remove_prefix(kMark.size());
  }
  while (!bytes.empty()) {
    Line line;
    const std::size_t end = bytes.find_first_of("\r\n");
    line.bytes = bytes.substr(0, end);
    if (end != std::string_view::npos) {
      const bool crlf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
      line.end = crlf ? "\r\n" : bytes[end] == '\r' ? "\r" : "\n";
    }
    bytes.remove_prefix(line.bytes.size() + line.end.size());
    line.text = Utf8ToWide(line.bytes);
    profile.lines.push_back(std::move(line));
  }
  return profile;
}

// Reads and parses the file; an absent file (or one that is not a regular file) is empty.
// nullopt when it exists but cannot be read.
std::optional<Profile> ReadProfile(LPCWSTR fileName) {
  if (!fileName) return Profile{};
  std::string bytes;
  if (!ReadRegularFile(WideToUtf8(fileName), bytes)) return std::nullopt;
  return Parse(bytes);
}

// The batch this thread has open, if any (ProfileBatch).
struct Write {
  std::wstring section;
  std::optional<std::wstring> key;    // none: the whole section
  std::optional<std::wstring> value;  // none: delete
};

struct Batch {
  std::wstring fileName;
  bool read = false;
  std::optional<Profile> profile;  // the one reading, with the batch's writes made on it
  std::vector<Write> writes;
};

thread_local Batch* t_batch = nullptr;

Batch* BatchFor(LPCWSTR fileName) {
  return t_batch && fileName && t_batch->fileName == fileName ? t_batch : nullptr;
}

// Line indices of a section: its header, and one past its last line.
struct SectionRange {
  std::size_t header;
  std::size_t end;
};

// Every section of that name, in file order; look-ups and new keys use the first.
std::vector<SectionRange> FindSections(const Profile& profile, std::wstring_view section) {
  std::vector<SectionRange> found;
  const auto& lines = profile.lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionOf(lines[i].text);
    if (!name || !SameName(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !SectionOf(lines[end].text)) ++end;
    found.push_back({i, end});
    i = end - 1;
  }
  return found;
}

// The lines of a section holding the key, in file order; look-ups and writes use the first.
std::vector<std::size_t> FindKeys(const Profile& profile, const SectionRange& range, std::wstring_view key) {
  std::vector<std::size_t> found;
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    std::wstring_view k;
    std::size_t valueStart;
    if (KeyOf(profile.lines[i].text, k, valueStart) && SameName(k, key)) found.push_back(i);
  }
  return found;
}

// The value of a key; nullopt when the file, the section or the key is absent.
std::optional<std::wstring> LookUp(const Profile& profile, LPCWSTR appName, LPCWSTR keyName) {
  const auto sections = FindSections(profile, Trim(appName));
  if (sections.empty()) return std::nullopt;
  const auto keys = FindKeys(profile, sections.front(), Trim(keyName));
  if (keys.empty()) return std::nullopt;
  const std::wstring_view line = profile.lines[keys.front()].text;
  std::wstring_view k;
  std::size_t valueStart;
  KeyOf(line, k, valueStart);
  return std::wstring(ValueOf(line.substr(valueStart)));
}

bool Apply(Profile& profile, const Write& write);

std::optional<std::wstring> LookUp(LPCWSTR appName, LPCWSTR keyName, LPCWSTR fileName) {
  if (Batch* batch = BatchFor(fileName)) {
    if (!batch->read) {
      batch->profile = ReadProfile(fileName);
      batch->read = true;
      if (batch->profile) {
        for (const Write& write : batch->writes) Apply(*batch->profile, write);
      }
    }
    return batch->profile ? LookUp(*batch->profile, appName, keyName) : std::nullopt;
  }
  const auto profile = ReadProfile(fileName);
  return profile ? LookUp(*profile, appName, keyName) : std::nullopt;
}

// Text that goes into the file and reads back as the same characters, on one line.
bool Storable(std::wstring_view text) {
  return text.find_first_of(L"\r\n") == std::wstring_view::npos && Utf8ToWide(WideToUtf8(text)) == text;
}

bool StorableSection(std::wstring_view name) {
  return Storable(name) && name.find(L']') == std::wstring_view::npos;
}

bool StorableKey(std::wstring_view name) {
  return Storable(name) && name.find(L'=') == std::wstring_view::npos &&
         (name.empty() || (name.front() != L';' && name.front() != L'['));
}

// The line end new lines get: the file's own, or LF for a file that has none.
std::string LineEndOf(const Profile& profile) {
  for (const Line& line : profile.lines) {
    if (!line.end.empty()) return line.end;
  }
  return "\n";
}

void Insert(Profile& profile, std::size_t at, std::wstring text) {
  std::string end = LineEndOf(profile);
  // A lone CR before an empty LF-ended line would read back as one CRLF, losing that line.
  if (end == "\r" && at < profile.lines.size() && profile.lines[at].bytes.empty() && profile.lines[at].end == "\n") {
    end = "\r\n";
  }
  if (at > 0 && profile.lines[at - 1].end.empty()) profile.lines[at - 1].end = end;
  Line line{WideToUtf8(text), end, std::move(text)};
  profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void Erase(Profile& profile, std::size_t from, std::size_t to) {
  profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(from),
                      profile.lines.begin() + static_cast<std::ptrdiff_t>(to));
}

std::string BytesOf(const Profile& profile) {
  std::string bytes = profile.marks;
  for (const Line& line : profile.lines) {
    bytes += line.bytes;
    bytes += line.end;
  }
  return bytes;
}

// Makes one write on a reading of the file; false when it changes nothing.
bool Apply(Profile& profile, const Write& write) {
  const std::wstring_view section = write.section;
  const auto sections = FindSections(profile, section);
  if (!write.key) {  // delete the section, every copy of it
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) Erase(profile, it->header, it->end);
    return !sections.empty();
  }
  const std::wstring_view key = *write.key;
  if (sections.empty()) {
    if (!write.value) return false;
    const std::size_t end = profile.lines.size();
    Insert(profile, end, L"[" + std::wstring(section) + L"]");
    Insert(profile, end + 1, std::wstring(key) + L"=" + StoredForm(*write.value));
    return true;
  }
  const SectionRange& range = sections.front();
  const auto keys = FindKeys(profile, range, key);
  if (!write.value) {  // delete the key, every copy of it in the section read
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) Erase(profile, *it, *it + 1);
    return !keys.empty();
  }
  if (!keys.empty()) {
    // The line keeps its spelling of the key and its spacing up to the value.
    Line& line = profile.lines[keys.front()];
    std::wstring_view k;
    std::size_t valueStart;
    KeyOf(line.text, k, valueStart);
    line.text = line.text.substr(0, valueStart) + StoredForm(*write.value);
    line.bytes = WideToUtf8(line.text);
    return true;
  }
  // After the section's last non-blank line.
  std::size_t at = range.end;
  while (at > range.header + 1 && Trim(profile.lines[at - 1].text).empty()) --at;
  Insert(profile, at, std::wstring(key) + L"=" + StoredForm(*write.value));
  return true;
}

// Makes the writes on the file as it is now, under its lock: one reading, one replace.
bool Store(LPCWSTR fileName, const std::vector<Write>& writes) {
  const FileUpdate update(fileName);
  std::string bytes;
  if (!update.Read(bytes)) return false;  // unreadable: never replace what cannot be kept
  Profile profile = Parse(bytes);
  bool changed = false;
  for (const Write& write : writes) changed = Apply(profile, write) || changed;
  if (!changed) return true;
  const std::string after = BytesOf(profile);
  return update.Replace(after.data(), after.size());
}

// Copies text into a buffer of `size` characters, cut to fit; returns the characters copied.
DWORD CopyOut(std::wstring_view text, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  const std::size_t n = text.size() < size ? text.size() : size - 1;
  text.copy(buffer, n);
  buffer[n] = L'\0';
  return static_cast<DWORD>(n);
}

}  // namespace

UINT GetPrivateProfileIntW(LPCWSTR appName, LPCWSTR keyName, INT defaultValue, LPCWSTR fileName) {
  if (!appName || !keyName) return static_cast<UINT>(defaultValue);
  const auto value = LookUp(appName, keyName, fileName);
  if (!value) return static_cast<UINT>(defaultValue);
  // Leading decimal digits with an optional sign; none gives 0.
  std::size_t i = 0;
  while (i < value->size() && std::iswspace(static_cast<wint_t>((*value)[i]))) ++i;
  bool negative = false;
  if (i < value->size() && ((*value)[i] == L'-' || (*value)[i] == L'+')) negative = (*value)[i++] == L'-';
  std::uint32_t result = 0;
  for (; i < value->size() && (*value)[i] >= L'0' && (*value)[i] <= L'9'; ++i) {
    result = result * 10u + static_cast<std::uint32_t>((*value)[i] - L'0');
  }
  return negative ? 0u - result : result;
}

CString ReadPrivateProfileString(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultValue, LPCWSTR fileName) {
  if (appName && keyName) {
    if (auto value = LookUp(appName, keyName, fileName)) return CString(std::move(*value));
  }
  return CString(defaultValue ? defaultValue : L"");
}

DWORD GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultValue, LPWSTR returnedString,
                               DWORD size, LPCWSTR fileName) {
  if (!appName || !keyName) return CopyOut(std::wstring_view(), returnedString, size);
  const CString value = ReadPrivateProfileString(appName, keyName, defaultValue, fileName);
  return CopyOut(value.str(), returnedString, size);
}

BOOL WritePrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR value, LPCWSTR fileName) {
  if (!appName || !fileName || !fileName[0]) return FALSE;
  Write write{std::wstring(Trim(appName)), std::nullopt, std::nullopt};
  if (keyName) write.key = std::wstring(Trim(keyName));
  if (value) write.value = std::wstring(value);
  // Names and values that would not read back as given are refused, the file left as it is.
  if (!StorableSection(write.section) || (write.key && !StorableKey(*write.key)) ||
      (write.value && !Storable(*write.value))) {
    return FALSE;
  }
  if (Batch* batch = BatchFor(fileName)) {
    if (batch->read && batch->profile) Apply(*batch->profile, write);
    batch->writes.push_back(std::move(write));
    return TRUE;
  }
  return Store(fileName, {write}) ? TRUE : FALSE;
}

ProfileBatch::ProfileBatch(LPCWSTR fileName) {
  if (!fileName || t_batch) return;  // inside another batch this one is part of it
  t_batch = new Batch{fileName, false, std::nullopt, {}};
  opened_ = true;
}

ProfileBatch::~ProfileBatch() { Commit(); }

bool ProfileBatch::Commit() {
  if (!opened_) return true;
  opened_ = false;
  Batch* batch = t_batch;
  t_batch = nullptr;
  const bool stored = batch->writes.empty() || Store(batch->fileName.c_str(), batch->writes);
  delete batch;
  return stored;
}
