#include "source/container/ContainerPacketReader.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

// Packets read and passed over rather than seeking, when the one asked for lies this close ahead.
constexpr int kReadAhead = 256;
// How far before the packet asked for a seek aims, so that the demuxer has found its footing
// (MPEG-TS resynchronising, a parser learning timestamps) before that packet comes.
constexpr AVRational kSeekMargin{1, 1};

std::uint64_t identityOf(const ContainerPacket& p) { return containerPacketIdentity(p.pos, p.pts, p.dts); }

}  // namespace

std::unique_ptr<ContainerPacketReader> ContainerPacketReader::open(std::shared_ptr<const ContainerSource> source) {
  if (!source) return nullptr;
  FormatContextPtr context = openContainerDemuxer(*source);
  if (!context) return nullptr;
  return std::unique_ptr<ContainerPacketReader>(new ContainerPacketReader(std::move(source), std::move(context)));
}

ContainerPacketReader::ContainerPacketReader(std::shared_ptr<const ContainerSource> source, FormatContextPtr context)
    : source_(std::move(source)), context_(std::move(context)) {}

bool ContainerPacketReader::read(int number, AVPacket& packet) {
  const ContainerIndex& index = source_->index;
  if (number < 0 || number >= static_cast<int>(index.packets.size())) return false;
  const bool closeAhead = next_ >= 0 && next_ <= number && number - next_ <= kReadAhead;
  bool rewound = false;
  if (!closeAhead && !seekBefore(number)) {
    if (!rewind()) return false;
    rewound = true;
  }
  for (;;) {
    int got = -1;
    if (!readNext(packet, got)) {
      // The demuxer ran out before the packet: once more from the start, where numbers are sure.
      if (rewound || !rewind()) return false;
      rewound = true;
      continue;
    }
    if (got == number) return true;
    av_packet_unref(&packet);
    if (got > number) {
      if (rewound || !rewind()) return false;
      rewound = true;
    }
  }
}

bool ContainerPacketReader::readNext(AVPacket& packet, int& number) {
  const ContainerIndex& index = source_->index;
  for (;;) {
    if (av_read_frame(context_.get(), &packet) < 0) {
      next_ = -1;
      return false;
    }
    if (packet.stream_index != source_->streamNumber) {
      av_packet_unref(&packet);
      continue;
    }
    const std::uint64_t identity = containerPacketIdentity(packet.pos, packet.pts, packet.dts);
    const bool expected = next_ >= 0 && next_ < static_cast<int>(index.packets.size()) &&
                          identityOf(index.packets[static_cast<std::size_t>(next_)]) == identity;
    number = expected ? next_ : index.packetMatching(packet);
    next_ = number >= 0 ? number + 1 : -1;
    if (number >= 0) return true;
    // A packet the scan did not see (a partial one just after a seek): passed over.
    av_packet_unref(&packet);
  }
}

bool ContainerPacketReader::seekBefore(int number) {
  const ContainerPacket& target = source_->index.packets[static_cast<std::size_t>(number)];
  const std::int64_t time = target.dts != AV_NOPTS_VALUE ? target.dts : target.pts;
  if (time == AV_NOPTS_VALUE) return false;
  const std::int64_t margin = av_rescale_q(1, kSeekMargin, source_->timeBase);
  next_ = -1;
  return av_seek_frame(context_.get(), source_->streamNumber, time - margin, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool ContainerPacketReader::rewind() {
  FormatContextPtr context = openContainerDemuxer(*source_);
  if (!context) return false;
  context_ = std::move(context);
  next_ = 0;
  return true;
}
