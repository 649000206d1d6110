#include "avi/mAVIDecs.h"

namespace {
int initCount = 0;
}

void AVIFileInit() { ++initCount; }

void AVIFileExit() {
  if (initCount > 0) --initCount;
}

int AVIFileInitCount() { return initCount; }
