#pragma once

// Where the frames of a container's video stream lie (MP4/MOV, MKV/WebM, MPEG-TS/PS and whatever
// else libavformat reads), and where decoding may restart.
//
// Position p is the p-th frame the file presents, as FFmpeg's command line counts frames with
// `-fps_mode passthrough`: the stream's packets in presentation-time order (decode order among
// equal times), leaving out those the demuxer marks as discarded (cut by an edit list) and, in a
// stream cut in the middle of a group, those shown before the first picture a decoder makes when
// fed the stream from its first packet (times then count from that picture). Where the
// packets' presentation times cannot give that order (a packet without one; two with the same; a
// clock that goes backwards; a stream that reorders its pictures with presentation times that are
// its decoding times, as some muxers write them), the order is the one the pictures come out of the decoder in (learned
// by decoding, ContainerDecodedOrder), or decode order for codecs that never reorder. The k-th position shows at the
// k-th of the packets' times. Restart points are the packets the demuxer marks as key; the decoder proves each before
// trusting it.

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "source/decode/FfmpegOwners.h"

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

  // True when the packets' own presentation times give the order.
  bool timed = false;
  // False when the decoding times go backwards (a clock that restarted, a muxer that wrote them
  // wrong): the packets' times then say nothing of when frames show, and the stream's rate does.
  bool clockRunsOn = true;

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
// orders them into positions by their times where those can give the order; `rate` gives frame
// times where the packets carry none. Nullopt when no packet could be read or `cancelled` answered
// true.
std::optional<ContainerIndex> scanContainerPackets(AVFormatContext& context, int stream, AVRational rate,
                                                   const std::function<bool()>& cancelled);

// Whether pictures of `codec` may be shown in another order than they are coded in.
bool codecMayReorder(AVCodecID codec);

// The identity packetMatching looks a packet up by.
std::uint64_t containerPacketIdentity(std::int64_t pos, std::int64_t pts, std::int64_t dts);
