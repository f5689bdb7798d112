/*
 * Sets FFmpeg's process-wide log level once from OV_FFMPEG_LOG. It accepts a level name or a
 * number in FFmpeg's level range, and leaves FFmpeg quiet otherwise.
 */
#include "FfmpegLog.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace {
// FFmpeg's level for a value of OV_FFMPEG_LOG (null or unknown: quiet).
int FfmpegLogLevelFor(const char* setting) {
  if (!setting || !*setting) return AV_LOG_QUIET;
  static constexpr struct {
    const char* name;
    int level;
  } kLevels[] = {{"quiet", AV_LOG_QUIET},     {"panic", AV_LOG_PANIC}, {"fatal", AV_LOG_FATAL},
                 {"error", AV_LOG_ERROR},     {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
                 {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG}, {"trace", AV_LOG_TRACE}};
  for (const auto& l : kLevels)
    if (std::strcmp(setting, l.name) == 0) return l.level;
  char* end = nullptr;
  const long number = std::strtol(setting, &end, 10);
  // A number counts only when the whole string parses and lies between quiet and trace. "48" is
  // passed on as it is, while "4x" or "9999" gives quiet.
  if (*end == '\0' && number >= AV_LOG_QUIET && number <= AV_LOG_TRACE) return static_cast<int>(number);
  return AV_LOG_QUIET;
}
}  // namespace

void SetUpFfmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(FfmpegLogLevelFor(std::getenv("OV_FFMPEG_LOG"))); });
}
