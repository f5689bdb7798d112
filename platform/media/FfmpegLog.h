// FFmpeg's own messages: none, unless the environment variable OV_FFMPEG_LOG asks for them
// for diagnosis (a level name such as "error", "warning", "info", "debug", or a number).
#pragma once

// Any thread, as often as wanted: sets FFmpeg's level from the environment, once.
void SetUpFfmpegLog();
