#include "source/container/ContainerIndex.h"

#include <algorithm>
#include <numeric>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

constexpr AVRational kMicroseconds{1, 1'000'000};
// Stands for two packets the scan could not tell apart.
constexpr int kAmbiguous = -2;

std::uint64_t mix(std::uint64_t seed, std::int64_t value) {
  std::uint64_t x = seed ^ (static_cast<std::uint64_t>(value) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  return x ^ (x >> 29);
}

// Whether the decoding times that packets carry never go backwards.
bool decodingTimesRunOn(const std::vector<ContainerPacket>& packets) {
  std::int64_t last = AV_NOPTS_VALUE;
  for (const ContainerPacket& p : packets) {
    if (p.dts == AV_NOPTS_VALUE) continue;
    if (last != AV_NOPTS_VALUE && p.dts < last) return false;
    last = p.dts;
  }
  return true;
}

// Whether the kept packets' presentation times can give the order they are shown in: each has one,
// no two the same, and where the stream shows pictures in another order than it codes them
// (`reorders`), they are not all its decoding times. A muxer that stamped decoding times as
// presentation times, or one time twice, would otherwise lose or swap frames.
bool presentationTimesGiveTheOrder(const std::vector<ContainerPacket>& packets, bool reorders) {
  std::vector<std::int64_t> times;
  int decodingTimes = 0;
  bool otherThanDecoding = false;
  for (const ContainerPacket& p : packets) {
    if (p.discard) continue;
    if (p.pts == AV_NOPTS_VALUE) return false;
    if (p.dts != AV_NOPTS_VALUE) {
      ++decodingTimes;
      otherThanDecoding = otherThanDecoding || p.pts != p.dts;
    }
    times.push_back(p.pts);
  }
  if (reorders && decodingTimes > 1 && !otherThanDecoding) return false;
  std::sort(times.begin(), times.end());
  return std::adjacent_find(times.begin(), times.end()) == times.end();
}

// Fills the times missing from `times` (one for each position, in order): between two known ones
// evenly, beyond the last at the pace of the last two (or `frameLength`, the stream's frame length in
// its time base, where there is one known time only). False when none is known.
bool fillGaps(std::vector<std::int64_t>& times, std::int64_t frameLength) {
  std::vector<std::size_t> known;
  for (std::size_t p = 0; p < times.size(); ++p) {
    if (times[p] != AV_NOPTS_VALUE) known.push_back(p);
  }
  if (known.empty()) return false;
  const auto between = [&](std::size_t a, std::size_t b, std::size_t p) {
    return times[a] + (times[b] - times[a]) * static_cast<std::int64_t>(p - a) / static_cast<std::int64_t>(b - a);
  };
  for (std::size_t k = 0; k + 1 < known.size(); ++k) {
    for (std::size_t p = known[k] + 1; p < known[k + 1]; ++p) times[p] = between(known[k], known[k + 1], p);
  }
  const std::size_t last = known.back();
  const std::int64_t pace = last > 0 ? times[last] - times[last - 1] : frameLength;
  for (std::size_t p = last + 1; p < times.size(); ++p) times[p] = times[p - 1] + pace;
  const std::int64_t backPace =
      known.front() + 1 < times.size() ? times[known.front() + 1] - times[known.front()] : frameLength;
  for (std::size_t p = known.front(); p-- > 0;) times[p] = times[p + 1] - backPace;
  return true;
}

// When each position shows, in the stream's time base, ascending; empty when the packets' times
// cannot say. Presentation times, sorted where they cannot give the order themselves (the k-th
// frame shows at the k-th time; two frames at one time, as the file says); a time missing falls
// evenly between its neighbours'. Where no packet has one, the decoding times.
std::vector<std::int64_t> frameTimes(const ContainerIndex& index, std::int64_t frameLength) {
  if (!index.clockRunsOn) return {};
  std::vector<std::int64_t> times;
  for (const int packet : index.packetOfPosition) times.push_back(index.packets[static_cast<std::size_t>(packet)].pts);
  if (std::find(times.begin(), times.end(), AV_NOPTS_VALUE) == times.end()) std::sort(times.begin(), times.end());
  if (fillGaps(times, frameLength)) return times;
  // No presentation time at all: the decoding times, where every packet has one, are the same
  // times shifted.
  times.clear();
  for (const int packet : index.packetOfPosition) {
    const std::int64_t dts = index.packets[static_cast<std::size_t>(packet)].dts;
    if (dts == AV_NOPTS_VALUE) return {};
    times.push_back(dts);
  }
  std::sort(times.begin(), times.end());
  return times;
}

void fillTimes(ContainerIndex& index, AVRational timeBase, AVRational rate) {
  const bool rateKnown = rate.num > 0 && rate.den > 0;
  const bool baseKnown = timeBase.num > 0 && timeBase.den > 0;
  const std::int64_t frameLength = rateKnown && baseKnown ? av_rescale_q(1, av_inv_q(rate), timeBase) : 0;
  const std::vector<std::int64_t> times = frameTimes(index, frameLength);
  const std::size_t count = index.packetOfPosition.size();
  index.microseconds.clear();
  if (times.size() == count && count > 0 && baseKnown) {
    for (const std::int64_t time : times) {
      const std::int64_t us = av_rescale_q(time - times.front(), timeBase, kMicroseconds);
      index.microseconds.push_back(index.microseconds.empty() ? 0 : std::max(us, index.microseconds.back()));
    }
    const ContainerPacket& last = index.packets[static_cast<std::size_t>(index.packetOfPosition.back())];
    std::int64_t lastLength = av_rescale_q(last.duration, timeBase, kMicroseconds);
    if (lastLength <= 0 && count > 1) lastLength = index.microseconds[count - 1] - index.microseconds[count - 2];
    if (lastLength <= 0 && rateKnown) lastLength = av_rescale_q(1, av_inv_q(rate), kMicroseconds);
    index.microseconds.push_back(index.microseconds.back() + std::max<std::int64_t>(lastLength, 0));
    return;
  }
  // No times to go by: the frames follow one another at the stream's rate.
  const AVRational frame = rateKnown ? av_inv_q(rate) : AVRational{1, 25};
  for (std::size_t p = 0; p <= count; ++p) {
    index.microseconds.push_back(av_rescale_q(static_cast<std::int64_t>(p), frame, kMicroseconds));
  }
}

// Decodes a stream's packets from its first, as the scan reads them, until a picture of a kept
// packet comes out: the one a decoder fed the whole stream shows first. A stream cut in the middle
// of a group begins with packets no decoder can show.
class FirstPicture {
 public:
  explicit FirstPicture(const AVCodecParameters& parameters) : frame_(av_frame_alloc()) {
    const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
    if (decoder == nullptr || !frame_) return;
    codec_.reset(avcodec_alloc_context3(decoder));
    if (!codec_ || avcodec_parameters_to_context(codec_.get(), &parameters) < 0) {
      codec_.reset();
      return;
    }
    codec_->thread_count = 1;
    if (avcodec_open2(codec_.get(), decoder, nullptr) < 0) codec_.reset();
  }

  // Feeds `packet`, the scan's packet `number`, unless a picture is known or the decoder is gone.
  void feed(AVPacket& packet, int number, const std::vector<ContainerPacket>& packets) {
    if (!codec_ || found_ >= 0) return;
    packet.pts = number;
    packet.dts = number;
    packet.flags &= ~AV_PKT_FLAG_DISCARD;
    // Pictures are taken out before each packet, so the decoder always has room for it.
    avcodec_send_packet(codec_.get(), &packet);
    takePictures(packets);
  }

  // The packet whose picture came out first, draining the decoder if none has yet; -1 if none.
  int packet(const std::vector<ContainerPacket>& packets) {
    if (codec_ && found_ < 0) {
      avcodec_send_packet(codec_.get(), nullptr);
      takePictures(packets);
    }
    codec_.reset();
    return found_;
  }

 private:
  void takePictures(const std::vector<ContainerPacket>& packets) {
    while (found_ < 0 && avcodec_receive_frame(codec_.get(), frame_.get()) == 0) {
      const std::int64_t tag = frame_->pts;
      av_frame_unref(frame_.get());
      const bool kept = tag >= 0 && tag < static_cast<std::int64_t>(packets.size()) &&
                        !packets[static_cast<std::size_t>(tag)].discard;
      if (kept) {
        found_ = static_cast<int>(tag);
        // Nothing more is decoded.
        codec_.reset();
        return;
      }
    }
  }

  CodecContextPtr codec_;
  FramePtr frame_;
  int found_ = -1;
};

}  // namespace

std::uint64_t containerPacketIdentity(std::int64_t pos, std::int64_t pts, std::int64_t dts) {
  return mix(mix(mix(0, pos), pts), dts);
}

void ContainerIndex::indexPacketIdentities() {
  byIdentity_.clear();
  byIdentity_.reserve(packets.size());
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const ContainerPacket& p = packets[i];
    const auto [at, added] = byIdentity_.emplace(containerPacketIdentity(p.pos, p.pts, p.dts), static_cast<int>(i));
    if (!added) at->second = kAmbiguous;
  }
}

int ContainerIndex::packetMatching(const AVPacket& packet) const {
  const auto found = byIdentity_.find(containerPacketIdentity(packet.pos, packet.pts, packet.dts));
  if (found == byIdentity_.end() || found->second == kAmbiguous) return -1;
  return found->second;
}

std::optional<ContainerIndex> scanContainerPackets(AVFormatContext& context, int stream, AVRational rate,
                                                   const std::function<bool()>& cancelled) {
  PacketPtr packet(av_packet_alloc());
  if (!packet) return std::nullopt;
  ContainerIndex index;
  FirstPicture first(*context.streams[stream]->codecpar);
  while (av_read_frame(&context, packet.get()) >= 0) {
    if (cancelled && cancelled()) return std::nullopt;
    if (packet->stream_index == stream) {
      ContainerPacket entry;
      entry.pts = packet->pts;
      entry.dts = packet->dts;
      entry.pos = packet->pos;
      entry.duration = packet->duration;
      entry.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
      entry.discard = (packet->flags & AV_PKT_FLAG_DISCARD) != 0;
      if (index.packets.size() < static_cast<std::size_t>(INT32_MAX)) {
        index.packets.push_back(entry);
        first.feed(*packet, static_cast<int>(index.packets.size()) - 1, index.packets);
      }
    }
    av_packet_unref(packet.get());
  }
  if (index.packets.empty()) return std::nullopt;

  const AVCodecParameters& codec = *context.streams[stream]->codecpar;
  const bool reorders = codec.video_delay > 0 && codecMayReorder(codec.codec_id);
  index.clockRunsOn = decodingTimesRunOn(index.packets);
  index.timed = index.clockRunsOn && presentationTimesGiveTheOrder(index.packets, reorders);
  std::vector<int> shown;
  for (std::size_t i = 0; i < index.packets.size(); ++i) {
    if (!index.packets[i].discard) shown.push_back(static_cast<int>(i));
  }
  if (shown.empty()) return std::nullopt;
  if (index.timed) {
    std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) {
      return index.packets[static_cast<std::size_t>(a)].pts < index.packets[static_cast<std::size_t>(b)].pts;
    });
  }
  // Frames shown before the first picture a decoder makes are none of FFmpeg's frames: packets
  // before the first key frame of a stream cut in the middle of a group.
  const int firstShown = first.packet(index.packets);
  if (firstShown >= 0) {
    const auto at = std::find(shown.begin(), shown.end(), firstShown);
    shown.erase(shown.begin(), at);
  }
  // The first packet is where FFmpeg's command line begins too, whatever its flag says.
  index.packets.front().key = true;
  for (std::size_t i = 0; i < index.packets.size(); ++i) {
    if (index.packets[i].key) index.keyPackets.push_back(static_cast<int>(i));
  }
  index.showInOrder(std::move(shown), context.streams[stream]->time_base, rate);
  index.indexPacketIdentities();
  return index;
}

void ContainerIndex::showInOrder(std::vector<int> shown, AVRational timeBase, AVRational rate) {
  packetOfPosition = std::move(shown);
  positionOfPacket.assign(packets.size(), -1);
  for (std::size_t p = 0; p < packetOfPosition.size(); ++p) {
    positionOfPacket[static_cast<std::size_t>(packetOfPosition[p])] = static_cast<int>(p);
  }
  keyPositions.clear();
  for (const int key : keyPackets) {
    if (positionOfPacket[static_cast<std::size_t>(key)] >= 0) {
      keyPositions.push_back(positionOfPacket[static_cast<std::size_t>(key)]);
    }
  }
  std::sort(keyPositions.begin(), keyPositions.end());
  fillTimes(*this, timeBase, rate);
}

bool codecMayReorder(AVCodecID codec) {
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
  return descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_REORDER) != 0;
}
