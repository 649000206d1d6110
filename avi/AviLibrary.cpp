#include "avi/mAVIDecs.h"

#include <mutex>

#include "source/decode/FfmpegLog.h"

namespace {

// The window's thread and the preview's worker both start and end the library: the count, and
// FFmpeg's log settings that each start sets, change under one lock.
std::mutex initMutex;
int initCount = 0;

}  // namespace

void AVIFileInit() {
  const std::lock_guard<std::mutex> lock(initMutex);
  routeFfmpegLog();
  ++initCount;
}

void AVIFileExit() {
  const std::lock_guard<std::mutex> lock(initMutex);
  if (initCount > 0) --initCount;
}

int AVIFileInitCount() {
  const std::lock_guard<std::mutex> lock(initMutex);
  return initCount;
}
