/*
 * Opens AVI files through the library's C calls and hands the results back in owning structs.
 * Opening goes in steps, file, first video stream, then decoder, and each step runs after the one
 * before it succeeded. The decoder helpers share one routine that takes the last step as a
 * callback and turns the first failure into text. Since OpenedDecoder declares its decoder after
 * the video, and OpenedVideo its stream after the file, destruction releases them in reverse order
 * of opening.
 */
#include "tests/support/AviHandles.h"

#include <cstdio>
#include <functional>

namespace testsupport {

namespace {

// The file an open call gave (its result and handle) and its first video stream.
OpenedVideo withFirstVideo(HRESULT openResult, PAVIFILE file) {
  OpenedVideo opened;
  opened.openResult = openResult;
  // The owner takes the file before the result is looked at, so the early return below leaves no
  // handle without an owner.
  opened.file.reset(file);
  if (opened.openResult != AVIERR_OK) return opened;
  PAVISTREAM stream = nullptr;
  opened.streamResult = AVIFileGetStream(file, &stream, streamtypeVIDEO, 0);
  opened.stream.reset(stream);
  return opened;
}

}  // namespace

OpenedVideo openFirstVideo(const std::string& path) {
  PAVIFILE file = nullptr;
  const HRESULT result = AVIFileOpen(&file, path.c_str(), OF_SHARE_DENY_WRITE, nullptr);
  return withFirstVideo(result, file);
}

OpenedVideo openFirstVideoOfAnyContainer(const std::string& path) {
  PAVIFILE file = nullptr;
  const HRESULT result = AVIFileOpenAnyContainer(&file, path.c_str(), OF_SHARE_DENY_WRITE);
  return withFirstVideo(result, file);
}

BITMAPINFOHEADER wantedFormat(int width, int height, int bitCount) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<std::int16_t>(bitCount);
  header.biCompression = BI_RGB;
  // Rows are rounded up to a multiple of 4 bytes: 33 pixels at 24 bits take 99 bytes, stored as
  // 100, so 17 rows give a biSizeImage of 1700.
  const std::int64_t row = ((static_cast<std::int64_t>(width) * bitCount / 8) + 3) & ~std::int64_t{3};
  // Kept to its low 32 bits, as a 32-bit field would; unsigned, so sizes beyond 64 bits wrap too.
  header.biSizeImage = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(row) * static_cast<std::uint64_t>(height)));
  return header;
}

GetFramePtr openDecoder(PAVISTREAM stream, int bitCount) {
  AVISTREAMINFOA info{};
  if (AVIStreamInfo(stream, &info, sizeof info) != AVIERR_OK) return nullptr;
  const BITMAPINFOHEADER wanted =
      wantedFormat(info.rcFrame.right - info.rcFrame.left, info.rcFrame.bottom - info.rcFrame.top, bitCount);
  return GetFramePtr(AVIStreamGetFrameOpen(stream, &wanted));
}

namespace {

std::string hex(HRESULT result) {
  // Room for "0x", eight digits and the terminator, 11 characters in all.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

OpenedDecoder openVideoDecoderWith(const std::string& path,
                                   const std::function<GetFramePtr(PAVISTREAM)>& openOnStream) {
  OpenedDecoder opened;
  opened.video = openFirstVideo(path);
  if (opened.video.openResult != AVIERR_OK) {
    opened.failure = "AVIFileOpen returned " + hex(opened.video.openResult);
  } else if (opened.video.streamResult != AVIERR_OK) {
    opened.failure = "AVIFileGetStream returned " + hex(opened.video.streamResult);
  } else {
    opened.decoder = openOnStream(opened.video.stream.get());
    if (!opened.decoder) opened.failure = "AVIStreamGetFrameOpen gave no decoder";
  }
  return opened;
}

}  // namespace

OpenedDecoder openVideoDecoder(const std::string& path, const BITMAPINFOHEADER& wanted) {
  return openVideoDecoderWith(
      path, [&wanted](PAVISTREAM stream) { return GetFramePtr(AVIStreamGetFrameOpen(stream, &wanted)); });
}

OpenedDecoder openVideoDecoder(const std::string& path, int bitCount) {
  return openVideoDecoderWith(path, [bitCount](PAVISTREAM stream) { return openDecoder(stream, bitCount); });
}

std::vector<int> keyFrameIndexes(PAVISTREAM stream) {
  const std::int32_t start = AVIStreamStart(stream);
  std::vector<int> keys;
  // Each search starts one past the last hit, or it would find the same key again; a negative
  // result ends the loop. With a start of 5, keys at 5 and 17 come back as 0 and 12.
  for (std::int32_t key = AVIStreamFindSample(stream, start, FIND_NEXT | FIND_KEY); key >= 0;
       key = AVIStreamFindSample(stream, key + 1, FIND_NEXT | FIND_KEY)) {
    keys.push_back(key - start);
  }
  return keys;
}

}  // namespace testsupport
