// FFmpeg's log lines reach standard error through the library's handler: errors only,
// unless CINESTRIP_FFMPEG_LOG asks for everything.

#include "source/decode/FfmpegLog.h"
#include "avi/mAVIDecs.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// What FFmpeg's log writes to standard error, one line per level, under a library started
// with CINESTRIP_FFMPEG_LOG set to `setting` (null: unset).
std::string loggedUnder(const char* setting) {
  if (setting) {
    setenv("CINESTRIP_FFMPEG_LOG", setting, 1);
  } else {
    unsetenv("CINESTRIP_FFMPEG_LOG");
  }
  // Started as the window starts it, without the scope that keeps the test's log level.
  AVIFileInit();
  testing::internal::CaptureStderr();
  av_log(nullptr, AV_LOG_ERROR, "probe error line\n");
  av_log(nullptr, AV_LOG_WARNING, "probe warning line\n");
  av_log(nullptr, AV_LOG_DEBUG, "probe debug line\n");
  std::string text = testing::internal::GetCapturedStderr();
  AVIFileExit();
  unsetenv("CINESTRIP_FFMPEG_LOG");
  return text;
}

TEST(AviLog, FfmpegLinesAreErrorsOnlyUnlessVerboseIsAsked) {
  struct Row {
    const char* setting;
    bool everything;
  };
  for (const Row& row : {Row{nullptr, false}, Row{"", false}, Row{"quiet", false}, Row{"verbose", true}}) {
    SCOPED_TRACE(row.setting ? row.setting : "(unset)");
    const std::string text = loggedUnder(row.setting);
    EXPECT_NE(text.find("probe error line"), std::string::npos) << text;
    EXPECT_EQ(text.find("probe warning line") != std::string::npos, row.everything) << text;
    EXPECT_EQ(text.find("probe debug line") != std::string::npos, row.everything) << text;
  }
  // A later start without the variable goes back to errors only.
  EXPECT_EQ(loggedUnder(nullptr).find("probe warning line"), std::string::npos);
}

TEST(AviLog, AProgramMayKeepErrorsOffUnlessTheVariableAsksForThem) {
  struct Row {
    const char* setting;
    bool errors;
    bool everything;
  };
  for (const Row& row : {Row{nullptr, false, false}, Row{"error", true, false}, Row{"verbose", true, true}}) {
    SCOPED_TRACE(row.setting ? row.setting : "(unset)");
    if (row.setting) {
      setenv("CINESTRIP_FFMPEG_LOG", row.setting, 1);
    } else {
      unsetenv("CINESTRIP_FFMPEG_LOG");
    }
    AVIFileInit();
    routeFfmpegLog(FfmpegLogDefault::nothing);
    testing::internal::CaptureStderr();
    av_log(nullptr, AV_LOG_ERROR, "probe error line\n");
    av_log(nullptr, AV_LOG_DEBUG, "probe debug line\n");
    const std::string text = testing::internal::GetCapturedStderr();
    AVIFileExit();
    unsetenv("CINESTRIP_FFMPEG_LOG");
    EXPECT_EQ(text.find("probe error line") != std::string::npos, row.errors) << text;
    EXPECT_EQ(text.find("probe debug line") != std::string::npos, row.everything) << text;
  }
}

}  // namespace
