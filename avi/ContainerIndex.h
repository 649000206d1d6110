#pragma once

// Where the frames of a container's video stream lie (MP4/MOV, MKV/WebM, MPEG-TS/PS and whatever
// else libavformat reads), and where decoding may restart.
//
// Position p is the p-th frame the file presents, as FFmpeg's command line counts frames with
// `-fps_mode passthrough`: the stream's packets in presentation-time order (decode order among
// equal times), leaving out those the demuxer marks as discarded (cut by an edit list). Where a
// packet has no presentation time, the order is the one its pictures come out of the decoder in
// (learned by decoding, ContainerDecodedOrder), or decode order for codecs that never reorder.
// Restart points are the packets the demuxer marks as key; the decoder proves each before
// trusting it.

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "avi/FfmpegOwners.h"

// One packet of the stream, as av_read_frame gave it in the scan.
struct ContainerPacket {
  std::int64_t pts = AV_NOPTS_VALUE;
  std::int64_t dts = AV_NOPTS_VALUE;
  std::int64_t pos = -1;
  std::int64_t duration = 0;
  bool key = false;
  bool discard = false;
};

struct ContainerIndex {
  // In decode order.
  std::vector<ContainerPacket> packets;
  // Position -> packet, and packet -> position (-1 for a discarded packet).
  std::vector<int> packetOfPosition;
  std::vector<int> positionOfPacket;
  // Key packets in decode order, and the positions of the kept ones, ascending.
  std::vector<int> keyPackets;
  std::vector<int> keyPositions;
  // Presentation time of each position in microseconds from the first position's, and one more
  // entry: the end of the last frame.
  std::vector<std::int64_t> microseconds;

  // True when the packets' own times give the order (every kept packet has a pts).
  bool timed = false;

  // Makes `shown` (packets, in the order they are shown) the positions, with their key positions
  // and times.
  void showInOrder(std::vector<int> shown, AVRational timeBase, AVRational rate);
  // The packet read as `packet` (by its byte position and times), or -1 if the scan saw none such.
  int packetMatching(const AVPacket& packet) const;
  // Fills the lookup of packetMatching; done once the packets are in.
  void indexPacketIdentities();

 private:
  std::unordered_map<std::uint64_t, int> byIdentity_;
};

// Reads every packet of stream `stream` of `context` from where it stands, without decoding, and
// orders them into positions; `rate` gives frame times where the packets carry none. Nullopt when
// no packet could be read or `cancelled` answered true.
std::optional<ContainerIndex> scanContainerPackets(AVFormatContext& context, int stream, AVRational rate,
                                                   const std::function<bool()>& cancelled);

// The identity packetMatching looks a packet up by.
std::uint64_t containerPacketIdentity(std::int64_t pos, std::int64_t pts, std::int64_t dts);
