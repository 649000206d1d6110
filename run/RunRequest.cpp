/*
 * Picks the naming call by format; PNG leaves the switch for the last return, so every path
 * returns a name.
 */
#include "run/RunRequest.h"

QString fileNameFor(const RunRequest& request, std::int32_t nFrame) {
  switch (request.format) {
    case FrameFormat::bmp:
      return request.names.bmp(nFrame);
    case FrameFormat::jpeg:
      return request.names.jpg(nFrame);
    case FrameFormat::webp:
      return request.names.webp(nFrame);
    case FrameFormat::png:
      break;
  }
  return request.names.png(nFrame);
}
