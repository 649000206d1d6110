/*
 * Finds the order in which a stream's pictures come out by decoding it once through a demuxer
 * opened for this purpose. Each packet goes in with its number in the index as its timestamp, and
 * the number that comes back on a picture names its packet. This needs the demuxer to deliver the
 * stream's packets in the order of the index.
 */
#include "avi/ContainerDecodedOrder.h"

#include "avi/DecoderThreads.h"

bool codecMayReorder(AVCodecID codec) {
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
  return descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_REORDER) != 0;
}

std::optional<std::vector<int>> decodedOrder(const ContainerSource& source) {
  FormatContextPtr context = openContainerDemuxer(source);
  const AVCodec* decoder = avcodec_find_decoder(source.codec->codec_id);
  if (!context || decoder == nullptr) return std::nullopt;
  CodecContextPtr codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), source.codec.get()) < 0) return std::nullopt;
  useOwnThreads(*codec);
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!packet || !frame || avcodec_open2(codec.get(), decoder, nullptr) < 0) return std::nullopt;

  const std::vector<ContainerPacket>& packets = source.index.packets;
  std::vector<bool> placed(packets.size(), false);
  std::vector<int> shown;
  const auto takePictures = [&] {
    while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
      const std::int64_t tag = frame->pts;
      av_frame_unref(frame.get());
      // A picture without a timestamp has a negative tag and is dropped here.
      if (tag < 0 || tag >= static_cast<std::int64_t>(packets.size())) continue;
      const auto number = static_cast<std::size_t>(tag);
      // A packet takes one place at most, even if several pictures carry its number.
      if (placed[number] || packets[number].discard) continue;
      placed[number] = true;
      shown.push_back(static_cast<int>(number));
    }
  };
  int number = 0;
  while (number < static_cast<int>(packets.size()) && av_read_frame(context.get(), packet.get()) >= 0) {
    if (packet->stream_index == source.streamNumber) {
      // Tagged as the frame decoder tags them: each picture names the packet that coded it.
      packet->pts = number;
      packet->dts = number;
      // The decoder would drop the pictures of flagged packets; the index's own flag decides above
      // instead.
      packet->flags &= ~AV_PKT_FLAG_DISCARD;
      ++number;
      while (avcodec_send_packet(codec.get(), packet.get()) == AVERROR(EAGAIN)) takePictures();
    }
    av_packet_unref(packet.get());
    takePictures();
  }
  // A null packet starts draining, which brings out the pictures still held back for reordering.
  avcodec_send_packet(codec.get(), nullptr);
  takePictures();
  return shown;
}
