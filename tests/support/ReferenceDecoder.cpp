/*
 * Decodes a video file from start to end with libavformat and libavcodec and hands each picture to
 * a callback as a bottom-up DIB. Packets of the chosen stream go into the decoder, which is
 * emptied after each one, and finished frames pass through DibConverter. At the end of the file an
 * empty packet makes the decoder give up the frames it still holds. Library errors caught by check
 * become exceptions naming the failed step, and the owning pointers free what was opened up to
 * then.
 */
#include "tests/support/ReferenceDecoder.h"

#include "tests/support/AvOwners.h"

#include <cstring>
#include <stdexcept>

namespace testsupport {
namespace {

void check(int code, const char* step) {
  if (code < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    throw std::runtime_error(std::string(step) + ": " + text);
  }
}

// Keeps the scaler, the scratch picture and the result between frames and rebuilds them when the
// frame size changes. The returned reference points to its own image, which the next convert
// overwrites, so a caller that wants to keep a picture must copy it.
class DibConverter {
 public:
  explicit DibConverter(int bitCount) : bitCount_(bitCount) {}

  const DibImage& convert(const AVFrame* frame) {
    if (!sws_ || image_.width != frame->width || image_.height != frame->height) {
      image_ = DibImage::blank(frame->width, frame->height, bitCount_);
      const AVPixelFormat target = bitCount_ == 32 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24;
      sws_.reset(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                frame->width, frame->height, target, SWS_BICUBIC, nullptr, nullptr, nullptr));
      if (!sws_) throw std::runtime_error("creating the DIB converter");
      scratch_.reset(av_frame_alloc());
      if (!scratch_) throw std::runtime_error("allocating the conversion picture");
      scratch_->format = target;
      scratch_->width = frame->width;
      scratch_->height = frame->height;
      check(av_frame_get_buffer(scratch_.get(), 0), "allocating the conversion picture");
    }
    // swscale writes past a row's end in blocks, so it gets padded rows; they are then
    // copied into the bottom-up DIB rows.
    sws_scale(sws_.get(), frame->data, frame->linesize, 0, frame->height, scratch_->data, scratch_->linesize);
    // Copies visible pixels only; the scratch stride may be larger than the DIB stride, so the two
    // pictures cannot be copied as one block.
    const std::size_t rowBytes = static_cast<std::size_t>(frame->width) * (bitCount_ / 8);
    for (int y = 0; y < frame->height; ++y) {
      std::memcpy(image_.rowFromTop(y), scratch_->data[0] + static_cast<std::ptrdiff_t>(y) * scratch_->linesize[0],
                  rowBytes);
    }
    return image_;
  }

 private:
  int bitCount_;
  DibImage image_;
  SwsPtr sws_;
  FramePtr scratch_;
};

}  // namespace

int decodeSequential(const std::string& path, const ReferenceOptions& options,
                     const std::function<void(int, const DibImage&)>& onFrame) {
  AVFormatContext* raw = nullptr;
  check(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), "opening the file");
  // Ownership starts only after a successful open, since avformat_open_input itself frees the
  // context when it fails.
  InputFormatPtr format(raw);
  if (options.probeStreams) check(avformat_find_stream_info(format.get(), nullptr), "reading stream info");
  const AVCodec* codec = nullptr;
  const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  // A file with no usable video stream gives a negative index and stops here, before the index is
  // used on the streams array.
  check(streamIndex, "finding the video stream");
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder) throw std::runtime_error("allocating the decoder");
  check(avcodec_parameters_to_context(decoder.get(), format->streams[streamIndex]->codecpar), "copying parameters");
  decoder->thread_count = options.threads;
  check(avcodec_open2(decoder.get(), codec, nullptr), "opening the decoder");

  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!packet || !frame) throw std::runtime_error("allocating packet and frame");
  DibConverter converter(options.bitCount);
  int index = 0;
  // One packet may yield no frame or several, so this loops until the decoder asks for more input
  // (EAGAIN) or is drained (EOF); neither is an error. Emptying it each time also leaves it ready
  // for the next send.
  auto receiveAll = [&] {
    for (;;) {
      const int got = avcodec_receive_frame(decoder.get(), frame.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      check(got, "receiving a frame");
      onFrame(index++, converter.convert(frame.get()));
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index == streamIndex) {
      check(avcodec_send_packet(decoder.get(), packet.get()), "sending a packet");
      receiveAll();
    }
    av_packet_unref(packet.get());
  }
  // A null packet signals the end of input. Without it, frames held back for reordering or by
  // decoder threads would be missing from the callback and the count.
  check(avcodec_send_packet(decoder.get(), nullptr), "flushing the decoder");
  receiveAll();
  return index;
}

std::vector<DibImage> decodeAllFrames(const std::string& path, int bitCount) {
  std::vector<DibImage> frames;
  ReferenceOptions options;
  options.bitCount = bitCount;
  // push_back copies the image, which is needed because the converter reuses it for the next
  // frame.
  decodeSequential(path, options, [&](int, const DibImage& image) { frames.push_back(image); });
  return frames;
}

}  // namespace testsupport
