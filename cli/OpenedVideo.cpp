#include "cli/OpenedVideo.h"

std::optional<OpenedVideo> openVideo(const std::string& path) {
  OpenedVideo video;
  PAVIFILE file = nullptr;
  if (AVIFileOpenAnyContainer(&file, path.c_str(), OF_SHARE_DENY_WRITE) != 0) return std::nullopt;
  video.file.reset(file);
  PAVISTREAM stream = nullptr;
  if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != 0) return std::nullopt;
  video.stream.reset(stream);
  video.nStart = AVIStreamStart(stream);
  if (video.nStart == -1) return std::nullopt;
  video.nLength = AVIStreamLength(stream);
  if (video.nLength == -1) return std::nullopt;
  AVISTREAMINFOA info{};
  if (AVIStreamInfo(stream, &info, sizeof info) == 0) video.rate = StreamRate{info.dwRate, info.dwScale, stream};
  return video;
}
