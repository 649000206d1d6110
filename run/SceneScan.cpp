#include "run/SceneScan.h"

#include "avi/AviHandleOwners.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// The picture a signature is taken from: a grid of 16×16 needs no more.
constexpr int kScanWidth = 160;
// Frames a part spans at least: each part costs its decoder a restart at a key frame.
constexpr std::int64_t kShortestPart = 96;
// Parts for each lane, so that lanes finish close together.
constexpr std::int64_t kPartsPerLane = 4;

BITMAPINFOHEADER formatOf(int width, int height) {
  BITMAPINFOHEADER wanted{};
  wanted.biSize = sizeof wanted;
  wanted.biWidth = width;
  wanted.biHeight = -height;
  wanted.biPlanes = 1;
  wanted.biBitCount = 24;
  wanted.biCompression = BI_RGB;
  return wanted;
}

// A decoder of `stream` to the reduced picture, or failing that to the whole frame.
GetFramePtr openScanDecoder(PAVISTREAM stream, bool onOneThread) {
  AVISTREAMINFOA info{};
  if (AVIStreamInfo(stream, &info, sizeof info) != 0) return nullptr;
  const int width = info.rcFrame.right - info.rcFrame.left;
  const int height = info.rcFrame.bottom - info.rcFrame.top;
  if (width <= 0 || height <= 0) return nullptr;
  const int reduced = scanWidth(width);
  const int reducedHeight = std::max({1, (height + 3) / 4, static_cast<int>(std::int64_t{height} * reduced / width)});
  for (const BITMAPINFOHEADER& wanted : {formatOf(reduced, reducedHeight), formatOf(width, height)}) {
    try {
      GetFramePtr decoder(onOneThread ? AVIStreamGetFrameOpenOnOneThread(stream, &wanted)
                                      : AVIStreamGetFrameOpen(stream, &wanted));
      if (decoder) return decoder;
    } catch (const std::exception&) {
      // The next format, or none.
    }
  }
  return nullptr;
}

// The positions parts begin at: `first`, then key pictures about `length` apart.
std::vector<std::int32_t> partStarts(PAVISTREAM stream, std::int32_t first, std::int32_t last, std::int64_t length) {
  std::vector<std::int32_t> starts{first};
  for (std::int64_t at = std::int64_t{first} + length; at <= last; at = std::int64_t{starts.back()} + length) {
    std::int32_t key = -1;
    try {
      key = AVIStreamFindKeyPicture(stream, static_cast<std::int32_t>(at), FIND_KEY | FIND_NEXT);
    } catch (const std::exception&) {
      key = -1;
    }
    if (key < 0 || key > last) break;
    starts.push_back(key);
  }
  return starts;
}

class Scan {
 public:
  Scan(std::int32_t first, std::vector<std::int32_t> starts, std::int32_t last, const std::function<bool()>& stopped)
      : first_(first),
        starts_(std::move(starts)),
        last_(last),
        stopped_(stopped),
        signatures_(static_cast<std::size_t>(std::int64_t{last} - first + 1)),
        pictured_(signatures_.size(), 0) {}

  // Decodes parts until none is left; false when its decoder could not be opened or a stop came.
  bool work(PGETFRAME decoder) {
    for (;;) {
      const std::size_t part = next_++;
      if (part >= starts_.size()) return true;
      const std::int32_t end = part + 1 < starts_.size() ? starts_[part + 1] - 1 : last_;
      for (std::int32_t position = starts_[part]; position <= end; ++position) {
        if (failed_ || stopped_()) {
          failed_ = true;
          return false;
        }
        take(decoder, position);
      }
    }
  }

  void fail() { failed_ = true; }

  std::optional<std::vector<FrameSignature>> result() {
    if (failed_) return std::nullopt;
    // A frame without a picture shows no change from the one before.
    for (std::size_t i = 1; i < signatures_.size(); ++i) {
      if (!pictured_[i]) signatures_[i] = signatures_[i - 1];
    }
    return std::move(signatures_);
  }

 private:
  void take(PGETFRAME decoder, std::int32_t position) {
    const void* dib = nullptr;
    try {
      dib = AVIStreamGetFrame(decoder, position);
    } catch (const std::exception&) {
      dib = nullptr;
    }
    const std::optional<PictureView> picture = pictureOfPackedDib(dib);
    if (!picture) return;
    const auto index = static_cast<std::size_t>(std::int64_t{position} - first_);
    signatures_[index] = signatureOf(planesOf(*picture, kScanWidth));
    pictured_[index] = 1;
  }

  std::int32_t first_;
  std::vector<std::int32_t> starts_;
  std::int32_t last_;
  const std::function<bool()>& stopped_;
  std::vector<FrameSignature> signatures_;
  // Each written by one lane only, read once all have ended; bytes, not std::vector<bool>, whose
  // neighbouring bits two lanes would write at once.
  std::vector<std::uint8_t> pictured_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> failed_{false};
};

}  // namespace

int scanWidth(int frameWidth) { return std::clamp(kScanWidth, (frameWidth + 3) / 4, std::max(frameWidth, 1)); }

std::optional<std::vector<FrameSignature>> scanSignatures(PAVISTREAM stream, std::int32_t first, std::int32_t last,
                                                          int lanes, const std::function<bool()>& stopped) {
  if (last < first) return std::vector<FrameSignature>{};
  const std::int64_t count = std::int64_t{last} - first + 1;
  lanes = std::max(lanes, 1);
  const std::int64_t length = std::max(kShortestPart, count / (lanes * kPartsPerLane));
  std::vector<std::int32_t> starts = lanes > 1 ? partStarts(stream, first, last, length) : std::vector{first};
  const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(lanes), starts.size());
  Scan scan(first, std::move(starts), last, stopped);
  if (threads <= 1) {
    // One lane: the decoder's own threads.
    const GetFramePtr decoder = openScanDecoder(stream, false);
    if (!decoder) return std::nullopt;
    scan.work(decoder.get());
    return scan.result();
  }
  std::vector<std::thread> started;
  std::mutex opening;
  for (std::size_t lane = 0; lane < threads; ++lane) {
    try {
      started.emplace_back([&] {
        GetFramePtr decoder;
        {
          // Opening reads the file's headers: one lane at a time.
          const std::lock_guard lock(opening);
          decoder = openScanDecoder(stream, true);
        }
        if (!decoder) {
          scan.fail();
          return;
        }
        scan.work(decoder.get());
      });
    } catch (const std::exception&) {
      // The lanes started take every part.
      break;
    }
  }
  if (started.empty()) {
    const GetFramePtr decoder = openScanDecoder(stream, false);
    if (!decoder) return std::nullopt;
    scan.work(decoder.get());
  }
  for (std::thread& thread : started) thread.join();
  return scan.result();
}
