#include "cli/OpenedVideo.h"

#include "cli/InputCopies.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// The reason a library open that failed with `result` gives.
OpenFailure failureOfOpen(HRESULT result, const AviOpenDetail& detail) {
  switch (result) {
    case AVIERR_FILEOPEN:
      // Opened, but not a file the library reads from its start (a device): not a video.
      if (detail.systemError != 0 && detail.systemError != EINVAL) return failureOfSystemError(detail.systemError);
      break;
    case AVIERR_MEMORY:
      return OpenFailure::noMemory;
    case AVIERR_NODATA:
      return OpenFailure::noVideoStream;
    case AVIERR_FILEREAD:
      return OpenFailure::damaged;
    default:
      break;
  }
  return detail.startsAsAvi ? OpenFailure::damaged : OpenFailure::notVideo;
}

// The times of `stream`'s positions: its frames' own where it has them (AVIStreamPositionTime
// answers for every position and the end of the last frame), else its rate's.
Timeline timelineOf(PAVISTREAM stream, StreamRate rate) {
  const std::int32_t length = AVIStreamLength(stream);
  if (length <= 0 || AVIStreamPositionTime(stream, 0) < 0) return Timeline(rate);
  std::vector<std::int64_t> microseconds(static_cast<std::size_t>(length) + 1);
  for (std::int32_t p = 0; p <= length; ++p) {
    microseconds[static_cast<std::size_t>(p)] = AVIStreamPositionTime(stream, p);
    if (microseconds[static_cast<std::size_t>(p)] < 0) return Timeline(rate);
  }
  return Timeline::stamped(std::move(microseconds), rate);
}

}  // namespace

OpenFailure failureOfSystemError(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return OpenFailure::noPermission;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return OpenFailure::missing;
    case EISDIR:
      return OpenFailure::folder;
    default:
      return OpenFailure::damaged;
  }
}

std::optional<OpenedVideo> openVideo(const std::string& path, OpenFailure* failure) {
  OpenFailure ignored = OpenFailure::none;
  OpenFailure& why = failure != nullptr ? *failure : ignored;
  const std::string read = pathToRead(path, why);
  if (why != OpenFailure::none) return std::nullopt;
  OpenedVideo video;
  PAVIFILE file = nullptr;
  AviOpenDetail detail;
  HRESULT opened = AVIERR_MEMORY;
  try {
    // The file is opened once, by the library: its detail tells why it could not be.
    opened = AVIFileOpenAnyContainer(&file, read.c_str(), OF_SHARE_DENY_WRITE, &detail);
  } catch (const std::bad_alloc&) {
    // The AVI reader's own tables, under a limit on memory.
  }
  if (opened != 0) {
    why = failureOfOpen(opened, detail);
    return std::nullopt;
  }
  video.file.reset(file);
  PAVISTREAM stream = nullptr;
  why = OpenFailure::noVideoStream;
  if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != 0) return std::nullopt;
  video.stream.reset(stream);
  why = OpenFailure::damaged;
  video.nStart = AVIStreamStart(stream);
  if (video.nStart == -1) return std::nullopt;
  video.nLength = AVIStreamLength(stream);
  if (video.nLength == -1) return std::nullopt;
  why = OpenFailure::none;
  AVISTREAMINFOA info{};
  if (AVIStreamInfo(stream, &info, sizeof info) == 0) {
    video.timeline = timelineOf(stream, StreamRate{info.dwRate, info.dwScale});
  }
  return video;
}
