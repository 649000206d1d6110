#include "cli/OpenedVideo.h"

#include "cli/InputCopies.h"

#include <cerrno>
#include <cstring>
#include <new>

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
  switch (result) {
    case AVIERR_FILEOPEN:
      return OpenFailure::noPermission;
    case AVIERR_MEMORY:
      return OpenFailure::noMemory;
    case AVIERR_NODATA:
      return OpenFailure::noVideoStream;
    case AVIERR_FILEREAD:
      return OpenFailure::damaged;
    default:
      return riffAvi ? OpenFailure::damaged : OpenFailure::notVideo;
  }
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
  bool riffAvi = false;
  why = lookAtFile(read, riffAvi);
  if (why != OpenFailure::none) return std::nullopt;
  OpenedVideo video;
  PAVIFILE file = nullptr;
  HRESULT opened = AVIERR_MEMORY;
  try {
    opened = AVIFileOpenAnyContainer(&file, read.c_str(), OF_SHARE_DENY_WRITE);
  } catch (const std::bad_alloc&) {
    // The AVI reader's own tables, under a limit on memory.
  }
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
  if (AVIStreamInfo(stream, &info, sizeof info) == 0) video.rate = StreamRate{info.dwRate, info.dwScale, stream};
  return video;
}
