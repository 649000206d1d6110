#pragma once

// The opening steps the window performs, with the AVI library's own handle owners.

#include "avi/AviHandleOwners.h"
#include "avi/mAVIDecs.h"

extern "C" {
#include <libavutil/log.h>
}

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

using ::AviFilePtr;
using ::AviStreamPtr;
using ::GetFramePtr;

// Holds one AVIFileInit for its lifetime. FFmpeg's log level stays what the test chose
// before, so suites that expect decoder complaints can keep them quiet.
class AviLibraryScope {
 public:
  AviLibraryScope() {
    const int level = av_log_get_level();
    AVIFileInit();
    av_log_set_level(level);
  }
  ~AviLibraryScope() { AVIFileExit(); }
  AviLibraryScope(const AviLibraryScope&) = delete;
  AviLibraryScope& operator=(const AviLibraryScope&) = delete;
};

// A file and its first video stream, opened as the window opens them.
struct OpenedVideo {
  HRESULT openResult = -1;
  HRESULT streamResult = -1;
  AviFilePtr file;
  AviStreamPtr stream;
};

// Opens `path` read-only and looks up its first video stream. The results say how far it got.
OpenedVideo openFirstVideo(const std::string& path);
// The same through the command line's open, which reads other containers than AVI as well.
OpenedVideo openFirstVideoOfAnyContainer(const std::string& path);

// The format the window asks for: bottom-up BI_RGB rows padded to 4 bytes.
BITMAPINFOHEADER wantedFormat(int width, int height, int bitCount = 24);

// Opens a decoder on `stream` at the frame size that AVIStreamInfo reports, or returns null.
GetFramePtr openDecoder(PAVISTREAM stream, int bitCount = 24);

// A file, its first video stream and a decoder on it, opened as a run opens them.
struct OpenedDecoder {
  OpenedVideo video;
  GetFramePtr decoder;
  // Empty when all three opened; otherwise the step that failed and what it returned.
  std::string failure;
};

// Opens `path`, its first video stream and a decoder for `wanted`.
OpenedDecoder openVideoDecoder(const std::string& path, const BITMAPINFOHEADER& wanted);
// Opens `path`, its first video stream and a decoder at the frame size AVIStreamInfo reports.
OpenedDecoder openVideoDecoder(const std::string& path, int bitCount = 24);

// The key frames AVIStreamFindSample gives one after the other from the stream's start, as frame
// indexes (the stream's start taken off).
std::vector<int> keyFrameIndexes(PAVISTREAM stream);

}  // namespace testsupport
