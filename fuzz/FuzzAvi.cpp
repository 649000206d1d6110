// The AVI library on arbitrary bytes, called the way a selection and a generation run call it:
// open (as the command line opens any video: AVI by the library's reader, anything else by
// libavformat), file and stream information, the first video stream's start and length, a decoder in
// the run's wanted format and one in the default format, frames at the first, middle, last and
// some input-chosen positions forwards then backwards, each frame taken over by a cDIB, and
// every handle released. A second open of the same bytes must see the same stream and the
// process must hold no more descriptors than before.

#include "avi/mAVIDecs.h"
#include "fuzz/FuzzSupport.h"
#include "image/cDIB.h"
#include "run/WantedFormat.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

struct StreamFacts {
  std::int32_t start = 0;
  std::int32_t length = 0;
  RECT frame{};
  bool operator==(const StreamFacts& other) const {
    return start == other.start && length == other.length && frame.left == other.frame.left &&
           frame.top == other.frame.top && frame.right == other.frame.right && frame.bottom == other.frame.bottom;
  }
};

// Releases file, stream and decoder handles in the order a run does, each only when held.
struct Handles {
  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr;
  ~Handles() {
    if (stream != nullptr) AVIStreamRelease(stream);
    if (file != nullptr) AVIFileRelease(file);
  }
};

std::optional<StreamFacts> openStream(const std::string& path, Handles& handles) {
  if (AVIFileOpenAnyContainer(&handles.file, path.c_str(), OF_SHARE_DENY_WRITE) != AVIERR_OK) {
    FUZZ_CHECK(handles.file == nullptr);
    return std::nullopt;
  }
  FUZZ_CHECK(handles.file != nullptr);
  if (AVIFileGetStream(handles.file, &handles.stream, streamtypeVIDEO, 0) != AVIERR_OK) {
    FUZZ_CHECK(handles.stream == nullptr);
    return std::nullopt;
  }
  StreamFacts facts;
  facts.start = AVIStreamStart(handles.stream);
  facts.length = AVIStreamLength(handles.stream);
  AVISTREAMINFOA info{};
  FUZZ_CHECK(AVIStreamInfo(handles.stream, &info, sizeof info) == AVIERR_OK);
  facts.frame = info.rcFrame;
  return facts;
}

// First, middle, last, and three taken from the input's last bytes: two near the stream's
// range (one before and one after it included), one anywhere.
std::vector<std::int32_t> positions(const StreamFacts& facts, const std::uint8_t* data, std::size_t size) {
  std::uint32_t chosen[3] = {};
  if (size >= sizeof chosen) std::memcpy(chosen, data + size - sizeof chosen, sizeof chosen);
  const std::int64_t first = facts.start;
  const std::int64_t length = std::max<std::int64_t>(facts.length, 0);
  std::vector<std::int64_t> wide = {first, first + length / 2, first + length - 1,
                                    first - 1 + static_cast<std::int64_t>(chosen[0] % (length + 2)),
                                    first - 1 + static_cast<std::int64_t>(chosen[1] % (length + 2)),
                                    static_cast<std::int32_t>(chosen[2])};
  std::vector<std::int32_t> result;
  for (std::int64_t p : wide) {
    result.push_back(static_cast<std::int32_t>(std::clamp<std::int64_t>(
        p, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
  }
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

// A returned frame must be a Packed DIB in the format asked for, readable to its last pixel byte.
void checkFrame(const void* dib, const BITMAPINFOHEADER* wanted) {
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib, sizeof header);
  FUZZ_CHECK(header.biSize == static_cast<std::int32_t>(sizeof header));
  FUZZ_CHECK(header.biBitCount == 24);
  FUZZ_CHECK(header.biCompression == BI_RGB);
  FUZZ_CHECK(header.biWidth > 0 && header.biHeight != 0);
  const std::int64_t stride = (std::int64_t{header.biWidth} * 3 + 3) & ~std::int64_t{3};
  FUZZ_CHECK(header.biSizeImage == stride * std::abs(std::int64_t{header.biHeight}));
  if (wanted != nullptr) {
    FUZZ_CHECK(header.biWidth == wanted->biWidth && header.biHeight == wanted->biHeight);
  }
  cDIB copy;
  FUZZ_CHECK(copy.CreateFromPackedDIBPointer(dib));
}

void readFrames(PAVISTREAM stream, const BITMAPINFOHEADER* wanted, const std::vector<std::int32_t>& order) {
  const PGETFRAME decoder = AVIStreamGetFrameOpen(stream, wanted);
  if (decoder == nullptr) return;
  for (std::int32_t position : order) {
    if (const void* dib = AVIStreamGetFrame(decoder, position)) checkFrame(dib, wanted);
  }
  FUZZ_CHECK(AVIStreamGetFrameClose(decoder) == AVIERR_OK);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::writeScratchFile("input.avi", data, size);
  const int descriptorsBefore = fuzzsupport::openDescriptorCount();
  AVIFileInit();
  std::optional<StreamFacts> first;
  {
    Handles handles;
    first = openStream(path, handles);
    if (first) {
      AVIFILEINFOA fileInfo{};
      FUZZ_CHECK(AVIFileInfo(handles.file, &fileInfo, sizeof fileInfo) == AVIERR_OK);
      std::vector<std::int32_t> order = positions(*first, data, size);
      std::vector<std::int32_t> backwards(order.rbegin(), order.rend());
      order.insert(order.end(), backwards.begin(), backwards.end());
      const std::optional<BITMAPINFOHEADER> wanted = wantedFormatFor(first->frame);
      if (wanted) readFrames(handles.stream, &*wanted, order);
      readFrames(handles.stream, nullptr, order);
    }
  }
  {
    Handles handles;
    const std::optional<StreamFacts> second = openStream(path, handles);
    FUZZ_CHECK(first.has_value() == second.has_value());
    FUZZ_CHECK(!first || *first == *second);
  }
  AVIFileExit();
  FUZZ_CHECK(AVIFileInitCount() == 0);
  FUZZ_CHECK(fuzzsupport::openDescriptorCount() == descriptorsBefore);
  return 0;
}
