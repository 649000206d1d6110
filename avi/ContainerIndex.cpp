/*
 * Reads a stream's packets without decoding them and derives from that list the display positions,
 * key positions and times. The scan gathers the packets, sorts the kept ones by presentation time
 * if each has one, and collects the key packets before showInOrder, which reads them. showInOrder
 * rebuilds everything that depends on the order, so it can be called again with a different one.
 * The identity lookup depends on the packets alone and stays valid across such a call.
 */
#include "avi/ContainerIndex.h"

#include <algorithm>
#include <numeric>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

constexpr AVRational kMicroseconds{1, 1'000'000};
// Stands for two packets the scan could not tell apart.
constexpr int kAmbiguous = -2;

// The result depends on the order of the calls, so swapping a pts and a dts gives another
// identity.
std::uint64_t mix(std::uint64_t seed, std::int64_t value) {
  std::uint64_t x = seed ^ (static_cast<std::uint64_t>(value) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  return x ^ (x >> 29);
}

bool everyKeptPacketTimed(const std::vector<ContainerPacket>& packets) {
  return std::all_of(packets.begin(), packets.end(),
                     [](const ContainerPacket& p) { return p.discard || p.pts != AV_NOPTS_VALUE; });
}

// The time a position's packet shows at, in the stream's time base; for a stream in decode order
// the decoding time, when every packet has one.
std::vector<std::int64_t> presentationTimes(const ContainerIndex& index, bool byPts) {
  std::vector<std::int64_t> times;
  for (const int packet : index.packetOfPosition) {
    const ContainerPacket& p = index.packets[static_cast<std::size_t>(packet)];
    const std::int64_t time = byPts ? p.pts : p.dts;
    // One missing time empties the whole list; fillTimes then sees a count that does not match and
    // goes by the rate.
    if (time == AV_NOPTS_VALUE) return {};
    times.push_back(time);
  }
  return times;
}

void fillTimes(ContainerIndex& index, bool byPts, AVRational timeBase, AVRational rate) {
  const std::vector<std::int64_t> times = presentationTimes(index, byPts);
  const std::size_t count = index.packetOfPosition.size();
  index.microseconds.clear();
  const bool rateKnown = rate.num > 0 && rate.den > 0;
  if (times.size() == count && count > 0 && timeBase.num > 0 && timeBase.den > 0) {
    for (const std::int64_t time : times) {
      const std::int64_t us = av_rescale_q(time - times.front(), timeBase, kMicroseconds);
      // Times never step back: 0, 40000, 39000 is stored as 0, 40000, 40000.
      index.microseconds.push_back(index.microseconds.empty() ? 0 : std::max(us, index.microseconds.back()));
    }
    const ContainerPacket& last = index.packets[static_cast<std::size_t>(index.packetOfPosition.back())];
    // The last frame has no successor to end it, so its length is its packet's duration, else the
    // gap before it, else one frame at the stream's rate, else 0.
    std::int64_t lastLength = av_rescale_q(last.duration, timeBase, kMicroseconds);
    if (lastLength <= 0 && count > 1) lastLength = index.microseconds[count - 1] - index.microseconds[count - 2];
    if (lastLength <= 0 && rateKnown) lastLength = av_rescale_q(1, av_inv_q(rate), kMicroseconds);
    index.microseconds.push_back(index.microseconds.back() + std::max<std::int64_t>(lastLength, 0));
    return;
  }
  // No times to go by: the frames follow one another at the stream's rate.
  const AVRational frame = rateKnown ? av_inv_q(rate) : AVRational{1, 25};
  // Each time is computed from its position, not added to the one before, so rounding does not
  // build up: at 30000/1001 position 1 is at 33367 and position 3 at 100100, not 100101.
  for (std::size_t p = 0; p <= count; ++p) index.microseconds.push_back(av_rescale_q(static_cast<std::int64_t>(p), frame, kMicroseconds));
}

}  // namespace

std::uint64_t containerPacketIdentity(std::int64_t pos, std::int64_t pts, std::int64_t dts) {
  return mix(mix(mix(0, pos), pts), dts);
}

void ContainerIndex::indexPacketIdentities() {
  byIdentity_.clear();
  byIdentity_.reserve(packets.size());
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const ContainerPacket& p = packets[i];
    // An identity already present is not overwritten; its entry is marked instead, so
    // packetMatching answers -1 rather than choosing between the packets.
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
  // A read error ends the loop just as the end of the file does, and the packets read until then
  // are used.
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
      // Packet numbers are kept as int, so packets beyond that range are left out.
      if (index.packets.size() < static_cast<std::size_t>(INT32_MAX)) index.packets.push_back(entry);
    }
    av_packet_unref(packet.get());
  }
  if (index.packets.empty()) return std::nullopt;

  index.timed = everyKeptPacketTimed(index.packets);
  std::vector<int> shown;
  for (std::size_t i = 0; i < index.packets.size(); ++i) {
    if (!index.packets[i].discard) shown.push_back(static_cast<int>(i));
  }
  if (shown.empty()) return std::nullopt;
  if (index.timed) {
    // Packets with times 0, 120, 40, 80 are shown as 0, 2, 3, 1.
    std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) {
      return index.packets[static_cast<std::size_t>(a)].pts < index.packets[static_cast<std::size_t>(b)].pts;
    });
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

// `shown` must hold valid packet numbers, each once. With 0, 2, 3, 1 the inverse table becomes 0,
// 3, 1, 2; a packet left out keeps -1.
void ContainerIndex::showInOrder(std::vector<int> shown, AVRational timeBase, AVRational rate) {
  packetOfPosition = std::move(shown);
  positionOfPacket.assign(packets.size(), -1);
  for (std::size_t p = 0; p < packetOfPosition.size(); ++p) {
    positionOfPacket[static_cast<std::size_t>(packetOfPosition[p])] = static_cast<int>(p);
  }
  keyPositions.clear();
  for (const int key : keyPackets) {
    // A key packet that is not shown has no position, but stays in keyPackets as a place to
    // restart decoding.
    if (positionOfPacket[static_cast<std::size_t>(key)] >= 0) keyPositions.push_back(positionOfPacket[static_cast<std::size_t>(key)]);
  }
  // Key packets come in decode order, which need not be the order of their positions.
  std::sort(keyPositions.begin(), keyPositions.end());
  fillTimes(*this, timed, timeBase, rate);
}
