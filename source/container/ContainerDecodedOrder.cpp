/*
 * Numbers one stream's packets as they are read, passes each number through a decoder as the
 * timestamp, and lists the numbers in the order the pictures come out.
 */
#include "source/container/ContainerDecodedOrder.h"

#include "source/decode/CodecOpener.h"
#include "source/decode/DecodingLoop.h"

std::optional<std::vector<int>> decodedOrder(AVFormatContext& demuxer, int stream, const AVCodecParameters& codec,
                                             const ContainerIndex& index) {
  CodecSetup setup;
  setup.threads = DecoderThreads::own;
  // Every packet is decoded once for its order alone, under libavcodec's own picture limit.
  setup.limitToStatedSize = false;
  CodecContextPtr decoder = openCodec(codec, setup);
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!decoder || !packet || !frame) return std::nullopt;
  DecodingLoop loop(std::move(decoder));

  const std::vector<ContainerPacket>& packets = index.packets;
  std::vector<bool> placed(packets.size(), false);
  // Packets coded I, P, B carry tags 0, 1, 2; their pictures come out as 0, 2, 1, and that is what
  // is stored here.
  std::vector<int> shown;
  const auto take = [&](const AVFrame& picture) {
    const std::int64_t tag = picture.pts;
    if (tag < 0 || tag >= static_cast<std::int64_t>(packets.size())) return;
    const auto number = static_cast<std::size_t>(tag);
    // A packet keeps the place of its first picture, so no number appears twice.
    if (placed[number] || packets[number].discard) return;
    placed[number] = true;
    shown.push_back(static_cast<int>(number));
  };
  int number = 0;
  while (number < static_cast<int>(packets.size()) && av_read_frame(&demuxer, packet.get()) >= 0) {
    if (packet->stream_index == stream) {
      // Tagged as the frame decoder tags them: each picture names the packet that coded it.
      packet->pts = number;
      packet->dts = number;
      // Left set, this flag would make libavcodec drop the picture; `take` goes by the index's
      // `discard` instead.
      packet->flags &= ~AV_PKT_FLAG_DISCARD;
      ++number;
      loop.decodePacket(packet.get(), *frame, take);
    }
    av_packet_unref(packet.get());
    loop.takePictures(*frame, take);
  }
  // Pictures still held back for reordering come out only once the input ends.
  loop.decodePacket(nullptr, *frame, take);
  return shown;
}
