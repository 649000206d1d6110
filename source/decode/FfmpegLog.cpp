#include "source/decode/FfmpegLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Decoder threads log too, so each line is formatted on its own and written in one call.
void handleLine(void* context, int level, const char* format, va_list arguments) {
  if (level > av_log_get_level()) return;
  // A message may come in pieces; the prefix belongs only where a line starts.
  thread_local int printPrefix = 1;
  char line[1024];
  va_list copy;
  va_copy(copy, arguments);
  av_log_format_line2(context, level, format, copy, line, sizeof line, &printPrefix);
  va_end(copy);
  std::fputs(line, stderr);
}

int levelFor(const char* setting, FfmpegLogDefault unset) {
  if (setting == nullptr) return unset == FfmpegLogDefault::nothing ? AV_LOG_QUIET : AV_LOG_ERROR;
  return std::strcmp(setting, "verbose") == 0 ? AV_LOG_TRACE : AV_LOG_ERROR;
}

}  // namespace

void routeFfmpegLog(FfmpegLogDefault unset) {
  // The level also tells FFmpeg which messages are worth building at all.
  av_log_set_level(levelFor(std::getenv("CINESTRIP_FFMPEG_LOG"), unset));
  av_log_set_callback(handleLine);
}

void logPacketSent(AVCodecContext* codec, long long tag) {
  av_log(codec, AV_LOG_DEBUG, "cinestrip: packet %lld sent\n", tag);
}
