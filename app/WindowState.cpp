/*
 * Empties the handle owners, dependents first; a second call finds nothing held.
 */
#include "app/WindowState.h"

void releaseAviHandles(WindowState& state) {
  state.hGetFrame.reset();
  state.hAviStream.reset();
  state.hAviFile.reset();
}
