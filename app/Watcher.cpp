/*
 * Watches the desktop session's idle time and, once it passes, runs this program with /s as a
 * child process, then waits for that child to end and watches again. RunWatcher takes a
 * per-session lock, routes end signals through a pipe into the Qt event loop, opens an idle source
 * and builds one Watcher, which may also claim org.freedesktop.ScreenSaver so players' inhibitors
 * and activity reach it. Control runs Arm, then Idle from the source, then StartSaver, then the
 * process's end in SaverEnded, then Arm again. Once End begins, ending_ stops every re-arm.
 */
#include "app/Watcher.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSocketNotifier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "BusSignal.h"
#include "IdleSource.h"
#include "ScreenSaverService.h"
#include "app/AppPaths.h"
#include "libloaderapi.h"
#include "processenv.h"
#include "profileapi.h"
#include "sessionlock.h"
#include "utf8text.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr char kPrefix[] = "OrvaneMovieScreenSaver --watch: ";
constexpr unsigned kDefaultMinutes = 10;
constexpr unsigned kMaxMinutes = 999;

// The idle time from the settings (read again at each watch, so a change applies at once).
milliseconds SettingsIdleTime() {
  // A value outside 1 to 999 falls back to 10 minutes; for example 0 becomes 600000 ms.
  const UINT minutes = GetPrivateProfileIntW(L"Ver1", L"StartAfterMinutes", kDefaultMinutes, GetIniFilePath());
  const unsigned valid = minutes >= 1 && minutes <= kMaxMinutes ? minutes : kDefaultMinutes;
  return milliseconds(valid * 60000ull);
}

// SIGTERM, SIGINT and SIGHUP through a pipe read by the event loop.
int g_signalPipe[2] = {-1, -1};
// Only write and errno are touched here; errno is restored so the interrupted code sees its own
// value.
void OnWatcherEndSignal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  if (write(g_signalPipe[1], &byte, 1) < 0) {
    // A full pipe already holds an end.
  }
  errno = saved;
}

class Watcher {
 public:
  Watcher(std::unique_ptr<IdleSource> source, std::optional<milliseconds> fixed)
      : source_(std::move(source)), fixed_(fixed) {
    saver_.setProcessChannelMode(QProcess::ForwardedChannels);
    saver_.setProgram(QString::fromStdWString(GetModuleFilePath(nullptr).str()));
    saver_.setArguments({QStringLiteral("/s")});
    QObject::connect(&saver_, &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
      if (status == QProcess::CrashExit) {
        std::fprintf(stderr, "%sthe saver ended abnormally (%s)\n", kPrefix, strsignal(code));
      }
      SaverEnded();
    });
    // Only FailedToStart is handled because no finished signal follows it; without SaverEnded here
    // the watcher would never arm again.
    QObject::connect(&saver_, &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
      if (error != QProcess::FailedToStart) return;
      std::fprintf(stderr, "%sthe saver could not be started\n", kPrefix);
      SaverEnded();
    });
  }

  // The inhibitor service, on a session that has nobody else offering it.
  void Offer(QDBusConnection bus) {
    ScreenSaverService::Callbacks callbacks;
    callbacks.activity = [this] { Activity(); };
    callbacks.active = [this] { return SaverRunning(); };
    // Turning the saver on starts it without waiting for idle; turning it off terminates the
    // child, and its finished signal re-arms.
    callbacks.setActive = [this](bool on) {
      if (on && !SaverRunning()) StartSaver();
      if (!on && SaverRunning()) saver_.terminate();
      return true;
    };
    // Seconds since StartSaver stamped started_; 0 while no child runs.
    callbacks.activeSeconds = [this] {
      return SaverRunning() ? static_cast<unsigned>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_).count()) : 0u;
    };
    callbacks.idleSeconds = [this] { return source_->IdleSeconds(); };
    // service_ stays null when nothing is claimed; SaverShownElsewhere then asks the bus instead.
    service_ = ScreenSaverService::Claim(bus, std::move(callbacks));
  }

  const char* SourceName() const { return source_->Name(); }
  bool OffersInhibitors() const { return service_ != nullptr; }

  void Arm() {
    // While a child runs, the watch is set again by SaverEnded. A fixed SECONDS argument wins over
    // the settings.
    if (SaverRunning() || ending_) return;
    source_->Watch(fixed_ ? *fixed_ : SettingsIdleTime(), [this] { Idle(); });
  }

  // Ends the saver it started (which stores its resume point on SIGTERM), then the loop.
  void End(int code) {
    // End can be reached from a signal, a lost session or a lost bus; only the first call acts.
    if (ending_) return;
    ending_ = true;
    source_->Cancel();
    if (SaverRunning()) {
      saver_.terminate();
      // The saver gets 10 seconds to store its resume point and exit, then it is killed and waited
      // on for 2 more.
      if (!saver_.waitForFinished(10000)) {
        saver_.kill();
        saver_.waitForFinished(2000);
      }
    }
    QCoreApplication::exit(code);
  }

 private:
  bool SaverRunning() const { return saver_.state() != QProcess::NotRunning; }

  void Idle() {
    if (service_ && service_->Inhibited()) return;  // armed again when the last inhibitor goes
    // Another saver is showing, so the wait starts over for a full idle period instead of starting
    // a second one.
    if (SaverShownElsewhere()) {
      Arm();
      return;
    }
    StartSaver();
  }

  void StartSaver() {
    // Cancelling first keeps Idle from firing while the child runs.
    source_->Cancel();
    started_ = Clock::now();
    saver_.start();
    if (service_) service_->AnnounceActive(true);
  }

  void SaverEnded() {
    if (service_) service_->AnnounceActive(false);
    // During End no new watch is armed.
    if (!ending_) Arm();
  }

  void Activity() {
    // Activity with no saver hands the source a fresh idle wait.
    if (!SaverRunning()) Arm();
  }

  // A saver started by somebody else: this program's own under a host or by hand, or another
  // program that says so as the owner of org.freedesktop.ScreenSaver.
  bool SaverShownElsewhere() {
    if (SessionLockHeld(SaverLockName())) return true;
    // When this process owns the service, no other program can own it, so the bus is not asked.
    if (service_) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                       QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetActive"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusCallTimeoutMs);
    // Errors, timeouts and empty replies all count as not shown.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() && reply.arguments().first().toBool();
  }

  std::unique_ptr<IdleSource> source_;
  std::optional<milliseconds> fixed_;
  std::unique_ptr<ScreenSaverService> service_;
  QProcess saver_;
  Clock::time_point started_;
  bool ending_ = false;
};

// SECONDS: a whole number from 1 to 86400.
bool ParseSeconds(const char* text, unsigned& seconds) {
  // At most five digits bounds the value to 99999, so the sum cannot overflow; a sign, a space or
  // "0" is rejected.
  if (!text || !*text || std::strlen(text) > 5) return false;
  unsigned value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<unsigned>(*p - '0');
  }
  if (value < 1 || value > 86400) return false;
  seconds = value;
  return true;
}

}  // namespace

bool IsWatchCommand(int argc, char** argv) { return argc >= 2 && std::strcmp(argv[1], "--watch") == 0; }

int RunWatcher(int argc, char** argv) {
  std::optional<milliseconds> fixed;
  if (argc > 3 || argc < 2) {
    std::fprintf(stderr, "usage: OrvaneMovieScreenSaver --watch [SECONDS]\n");
    return 2;
  }
  if (argc == 3) {
    unsigned seconds = 0;
    if (!ParseSeconds(argv[2], seconds)) {
      std::fprintf(stderr, "%sSECONDS must be a whole number from 1 to 86400, not \"%s\"\n", kPrefix, argv[2]);
      return 2;
    }
    // For example, 90 becomes 90000 ms.
    fixed = milliseconds(seconds * 1000ull);
  }
  ProvideRuntimeDirectory();
  KeepSessionBusOffWithoutSession();

  std::string holder;
  // A second watcher in the session exits with status 0, naming the holder's process when it is
  // known.
  if (!HoldSessionLock(WatcherLockName(), true, &holder)) {
    std::fprintf(stderr, "%sa watcher already runs in this session%s%s%s\n", kPrefix, holder.empty() ? "" : " (process ",
                 holder.c_str(), holder.empty() ? "" : ")");
    return 0;
  }
  // Only decided, not prepared: the watcher reads the INI file and never writes it.
  DecideSettingsFolder();

  QCoreApplication application(argc, argv);
  // The pipe exists before the handlers are set, so a signal always has a write end. Non-blocking
  // keeps the handler from stalling and lets the reader drain it; close-on-exec keeps it out of
  // the saver child.
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = OnWatcherEndSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);

  Watcher* watcher = nullptr;
  bool lost = false;
  std::string tried;
  // This callback can run before watcher is set; lost then records the end for the check before
  // exec.
  auto source = OpenSessionIdleSource(
      [&] {
        lost = true;
        std::fprintf(stderr, "%sthe session has ended\n", kPrefix);
        if (watcher) watcher->End(0);
      },
      &tried);
  if (!source) {
    std::fprintf(stderr, "%sthis session offers no idle time to watch:\n%s", kPrefix, tried.c_str());
    return 1;
  }
  Watcher instance(std::move(source), fixed);
  watcher = &instance;

  QSocketNotifier endSignals(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&endSignals, &QSocketNotifier::activated, [&] {
    unsigned char byte = 0;
    // Draining every byte turns several queued signals into one End.
    while (read(g_signalPipe[0], &byte, 1) > 0) {
    }
    instance.End(0);
  });
  // Players that ask the session bus to hold the saver back (browsers do, on Wayland too) are
  // heard where no desktop offers that service.
  std::unique_ptr<BusSignal> busGone;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    instance.Offer(bus);
    busGone = WatchBusDisconnection(bus, [&] {
      std::fprintf(stderr, "%sthe session bus has gone\n", kPrefix);
      instance.End(0);
    });
  }
  std::fprintf(stderr, "%swatching %s%s\n", kPrefix, instance.SourceName(),
               instance.OffersInhibitors() ? ", with org.freedesktop.ScreenSaver" : "");
  instance.Arm();
  // A session lost during setup skips the event loop and exits with 0.
  const int code = lost ? 0 : application.exec();
  // The descriptors of the pipe stay to the end: a late signal finds somewhere to write.
  return code;
}
