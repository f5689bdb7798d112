/*
 * Keeps the process command line rebuilt from argv, gives XDG_RUNTIME_DIR a private folder when
 * none is set, and turns D-Bus off when no session bus answers. The command line sits in one
 * mutex-guarded string. The bus check reads XDG_RUNTIME_DIR as it stands when called. It probes
 * each unix: entry of an address with a nonblocking socket and the protocol's first authentication
 * line under one deadline.
 */
#include "processenv.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <cstdlib>
#include <cwctype>
#include <mutex>
#include <string>

#include "utf8text.h"

namespace {
std::mutex g_lock;
std::wstring g_commandLine;

bool NeedsQuotes(const std::wstring& token) {
  // An empty token is quoted so that it still shows up as a token ("").
  if (token.empty()) return true;
  for (wchar_t c : token) {
    if (std::iswspace(static_cast<wint_t>(c))) return true;
  }
  return false;
}
}  // namespace

LPCWSTR GetCommandLineW() {
  std::lock_guard<std::mutex> lock(g_lock);
  // The pointer is into the stored string itself, so callers keep it only until the next Set call
  // replaces that string.
  return g_commandLine.c_str();
}

void SetCommandLineFromArgs(int argc, char** argv) {
  std::wstring line;
  for (int i = 0; i < argc; ++i) {
    // A null argv entry becomes an empty token. Example: {prog, "a b", ""} gives: prog "a b" "".
    std::wstring token = Utf8ToWide(argv[i] ? argv[i] : "");
    if (i > 0) line += L' ';
    if (NeedsQuotes(token)) {
      line += L'"';
      line += token;
      line += L'"';
    } else {
      line += token;
    }
  }
  std::lock_guard<std::mutex> lock(g_lock);
  g_commandLine = std::move(line);
}

void SetCommandLineForTesting(LPCWSTR commandLine) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_commandLine = commandLine ? commandLine : L"";
}

void ProvideRuntimeDirectory(const char* base) {
  const char* set = std::getenv("XDG_RUNTIME_DIR");
  // An empty value counts as unset.
  if (set && *set) return;
  const uid_t uid = geteuid();
  const std::string dir = std::string(base) + "/runtime-" + std::to_string(uid);
  // The result is ignored because the folder may already exist; what matters is checked on the
  // opened folder below.
  mkdir(dir.c_str(), 0700);
  // Opened without following a link, so the checks and the mode apply to the folder itself.
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  // Short-circuit order: fchmod runs only once the folder is known to belong to the effective
  // user.
  const bool ours = fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == uid && fchmod(fd, 0700) == 0;
  if (fd >= 0) close(fd);
  if (ours) {
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    return;
  }
  std::string fresh = dir + "-XXXXXX";
  // mkdtemp fills in the X's and creates the folder with mode 0700; when it fails, XDG_RUNTIME_DIR
  // stays unset.
  if (mkdtemp(fresh.data())) setenv("XDG_RUNTIME_DIR", fresh.c_str(), 1);
}

namespace {

// The value of key in one address entry ("unix:path=/run/user/1000/bus,guid=…"), unescaped.
std::string AddressValue(const std::string& entry, const char* key) {
  const std::string prefix = std::string(key) + "=";
  // Pairs start after the transport's ':' and are separated by ','; each pass takes one pair.
  std::size_t at = entry.find(':');
  while (at != std::string::npos) {
    const std::size_t start = at + 1;
    const std::size_t end = entry.find(',', start);
    const std::string pair = entry.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (pair.compare(0, prefix.size(), prefix) == 0) {
      std::string value;
      for (std::size_t i = prefix.size(); i < pair.size(); ++i) {
        // A '%' needs both hex digits inside the pair; otherwise it is kept as it is. Example:
        // "path=/run/my%20bus" gives "/run/my bus".
        if (pair[i] == '%' && i + 2 < pair.size() && std::isxdigit(static_cast<unsigned char>(pair[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(pair[i + 2]))) {
          value += static_cast<char>(std::stoi(pair.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          value += pair[i];
        }
      }
      return value;
    }
    // At npos the loop ends; otherwise the next pass starts just past this comma.
    at = end;
  }
  return std::string();
}

// Waits for the socket to be ready for `events` until the deadline.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Recomputed on each pass so that retries after EINTR never stretch past the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// Connects to one unix: entry and sends the authentication's first line; true when any answer
// line comes back in time.
bool UnixEntryAnswers(const std::string& entry, int timeoutMs) {
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  socklen_t length = 0;
  const std::string path = AddressValue(entry, "path");
  const std::string abstract = AddressValue(entry, "abstract");
  const std::string& name = path.empty() ? abstract : path;
  // The name must leave room in sun_path for the terminating zero of a path or the leading zero of
  // an abstract name.
  if (name.empty() || name.size() >= sizeof sa.sun_path) return false;
  if (!path.empty()) {
    std::memcpy(sa.sun_path, path.data(), path.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  } else {
    // An abstract name is marked by a zero first byte (sa is zeroed), and the length covers
    // exactly that byte and the name, with no terminator.
    std::memcpy(sa.sun_path + 1, abstract.data(), abstract.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstract.size());
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // One deadline covers connecting, sending and reading the answer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool answered = false;
  // A nonblocking connect may report EINPROGRESS or EAGAIN; the socket is then waited on until it
  // is writable.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&sa), length) == 0 ||
      ((errno == EINPROGRESS || errno == EAGAIN) && WaitFor(fd, POLLOUT, deadline))) {
    char uid[16];
    std::snprintf(uid, sizeof uid, "%u", static_cast<unsigned>(getuid()));
    // D-Bus expects one zero byte before authentication. EXTERNAL carries the uid's decimal digits
    // hex-encoded: uid 1000 gives "31303030".
    std::string hello(1, '\0');
    hello += "AUTH EXTERNAL ";
    for (const char* p = uid; *p; ++p) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(*p));
      hello += hex;
    }
    hello += "\r\n";
    // MSG_NOSIGNAL turns a closed peer into a failed send rather than SIGPIPE.
    if (send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(hello.size())) {
      std::string line;
      char buffer[128];
      while (line.find('\n') == std::string::npos && WaitFor(fd, POLLIN, deadline)) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
      }
      // Any complete line counts, whether the server accepts or rejects the authentication.
      answered = line.find('\n') != std::string::npos;
    }
  }
  close(fd);
  return answered;
}

}  // namespace

bool SessionBusAnswers(const char* address, int timeoutMs) {
  if (!address) return true;
  const std::string text(address);
  bool probed = false;
  // The bound includes text.size(), so an empty entry after a final ';' is visited and skipped.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(start, end - start);
    if (entry.compare(0, 5, "unix:") == 0) {
      probed = true;
      if (UnixEntryAnswers(entry, timeoutMs)) return true;
    } else if (!entry.empty()) {
      return true;  // another transport: libdbus's own business
    }
    start = end + 1;
  }
  // True when there was nothing to probe (only empty entries); false when every unix: entry went
  // unanswered.
  return !probed;
}

void KeepSessionBusOffWithoutSession() {
  constexpr int kAnswerMs = 1000;
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) {
    // A set address that answers, or that uses another transport, is left alone.
    if (!SessionBusAnswers(address, kAnswerMs)) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    return;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  // Without a socket at $XDG_RUNTIME_DIR/bus, or when it does not answer, D-Bus is turned off
  // below.
  if (runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
    const std::string runtimeBus = "unix:path=" + std::string(runtime) + "/bus";
    if (SessionBusAnswers(runtimeBus.c_str(), kAnswerMs)) return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}
