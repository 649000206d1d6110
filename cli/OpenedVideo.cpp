#include "cli/OpenedVideo.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the file system says of `path` before the library reads it: a reason it cannot be read,
// or none, with whether it begins as an AVI file does.
OpenFailure lookAtFile(const std::string& path, bool& riffAvi) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return failureOfSystemError(errno);
  if (S_ISDIR(status.st_mode)) return OpenFailure::folder;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return failureOfSystemError(errno);
  char head[12] = {};
  riffAvi = ::read(descriptor, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
            std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0;
  ::close(descriptor);
  return OpenFailure::none;
}

// The reason a library open that failed with `result` gives, for a file that could be read.
OpenFailure failureOfOpen(HRESULT result, bool riffAvi) {
  if (result == AVIERR_FILEOPEN) return OpenFailure::noPermission;
  return riffAvi ? OpenFailure::damaged : OpenFailure::notVideo;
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
  bool riffAvi = false;
  why = lookAtFile(path, riffAvi);
  if (why != OpenFailure::none) return std::nullopt;
  OpenedVideo video;
  PAVIFILE file = nullptr;
  const HRESULT opened = AVIFileOpenAnyContainer(&file, path.c_str(), OF_SHARE_DENY_WRITE);
  if (opened != 0) {
    why = failureOfOpen(opened, riffAvi);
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
