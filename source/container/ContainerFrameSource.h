#pragma once

// A file libavformat reads (ContainerSource), as a frame source: one stream, its first video
// stream, at positions 0.. in display order, each at its own time, frames upright.

#include <memory>

#include "source/FrameSource.h"
#include "source/container/ContainerSource.h"

class ContainerFrameSource final : public FrameSource {
 public:
  explicit ContainerFrameSource(std::shared_ptr<const ContainerSource> source) : source_(std::move(source)) {}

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
  std::shared_ptr<const ContainerSource> source_;
};
