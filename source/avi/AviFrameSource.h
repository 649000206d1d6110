#pragma once

// An AVI file read by our own reader (AviSource), as a frame source: its streams as the file lists
// them, positions from each stream header's start, no times of their own (position p shows at
// p × dwScale / dwRate).

#include <memory>

#include "source/FrameSource.h"
#include "source/avi/AviSource.h"

class AviFrameSource final : public FrameSource {
 public:
  explicit AviFrameSource(std::shared_ptr<const AviSource> source) : source_(std::move(source)) {}

  AVIFILEINFOA fileInfo() const override;
  int findStream(FOURCC type, std::int32_t nth) const override;
  std::int32_t start(int stream) const override;
  std::int32_t length(int stream) const override;
  AVISTREAMINFOA streamInfo(int stream) const override;
  std::optional<PixelShape> pixelShape(int stream) const override;
  std::int32_t findKey(int stream, std::int32_t position, std::int32_t flags) const override;
  std::int32_t findKeyPicture(int stream, std::int32_t position, std::int32_t flags) const override;
  std::int64_t positionTime(int stream, std::int32_t position) const override;
  std::unique_ptr<FrameDecoder> openDecoder(int stream, const BITMAPINFOHEADER* wanted,
                                            DecoderThreads threads) const override;
  void parkDescriptor() const override { source_->reader->park(); }

 private:
  const AviStreamHeader& header(int stream) const {
    return source_->layout.streams[static_cast<std::size_t>(stream)];
  }
  // The stream's video track, or null for a stream that is not decodable video.
  const AviVideoTrack* track(int stream) const;

  std::shared_ptr<const AviSource> source_;
};
