#include "avi/mAVIDecs.h"

#include "avi/FfmpegLog.h"

namespace {
int initCount = 0;
}

void AVIFileInit() {
  routeFfmpegLog();
  ++initCount;
}

void AVIFileExit() {
  if (initCount > 0) --initCount;
}

int AVIFileInitCount() { return initCount; }
