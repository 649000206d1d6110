#include "app/WindowState.h"

void releaseAviHandles(WindowState& state) {
  if (state.hGetFrame != nullptr) {
    AVIStreamGetFrameClose(state.hGetFrame);
    state.hGetFrame = nullptr;
  }
  if (state.hAviStream != nullptr) {
    AVIStreamRelease(state.hAviStream);
    state.hAviStream = nullptr;
  }
  if (state.hAviFile != nullptr) {
    AVIFileRelease(state.hAviFile);
    state.hAviFile = nullptr;
  }
}
