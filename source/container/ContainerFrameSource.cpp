/*
 * Answers frame-source queries from one shared, read-only ContainerSource and hands that same
 * source to the decoders it opens, so lengths, times and decoded frames go by one numbering of
 * positions. There is a single stream, so the stream number changes no answer.
 */
#include "source/container/ContainerFrameSource.h"

#include "source/container/ContainerFrameDecoder.h"
#include "source/container/ContainerStreamInfo.h"

AVIFILEINFOA ContainerFrameSource::fileInfo() const { return containerFileInfo(*source_); }

int ContainerFrameSource::findStream(FOURCC type, std::int32_t nth) const {
  // Type 0 matches whatever the stream's type; nth counts from zero, so asking for video with nth
  // 1 gives -1.
  return nth == 0 && (type == 0 || type == streamtypeVIDEO) ? 0 : -1;
}

std::int32_t ContainerFrameSource::start(int /*stream*/) const { return 0; }

std::int32_t ContainerFrameSource::length(int /*stream*/) const {
  // Counts positions, not packets: 10 packets with 2 discarded and none dropped at the start give
  // 8. The scan records at most INT32_MAX packets, so the cast cannot overflow.
  return static_cast<std::int32_t>(source_->index.packetOfPosition.size());
}

AVISTREAMINFOA ContainerFrameSource::streamInfo(int /*stream*/) const { return containerStreamInfo(*source_); }

std::optional<PixelShape> ContainerFrameSource::pixelShape(int /*stream*/) const {
  return PixelShape{source_->sampleAspect.num, source_->sampleAspect.den};
}

std::int32_t ContainerFrameSource::findKey(int /*stream*/, std::int32_t position, std::int32_t flags) const {
  return containerFindSample(*source_, position, flags);
}

// A container's positions are already in display order.
std::int32_t ContainerFrameSource::findKeyPicture(int stream, std::int32_t position, std::int32_t flags) const {
  return findKey(stream, position, flags);
}

std::int64_t ContainerFrameSource::positionTime(int /*stream*/, std::int32_t position) const {
  return containerPositionTime(*source_, position);
}

std::unique_ptr<FrameDecoder> ContainerFrameSource::openDecoder(int /*stream*/, const BITMAPINFOHEADER* wanted,
                                                                DecoderThreads threads) const {
  // The decoder shares ownership of the source, so it may outlive this object.
  return ContainerFrameDecoder::open(source_, wanted, threads);
}
