/*
 * Encodes generated pattern frames with libavcodec and muxes the packets into an AVI file,
 * counting along the way what the encoder produced. FrameSource renders and converts each picture,
 * the encoder takes it, and drain hands finished packets to a sink. For plain fixtures the sink
 * writes straight to the Muxer; for packed B-frames or not-coded VOPs it holds copies until the
 * encoder is flushed, and the chunks are then rearranged and written with new timestamps. The
 * encoder must be open before the Muxer copies its parameters, and the trailer comes after the
 * last packet.
 */
#include "tests/support/AviWriter.h"

#include "tests/support/AvOwners.h"
#include "tests/support/PackedMpeg4.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace testsupport {
namespace {

// The palette of 8-bit fixtures: a 6×7×6 colour cube, the rest black.
constexpr int kRedLevels = 6;
constexpr int kGreenLevels = 7;
constexpr int kBlueLevels = 6;

// Index counts blue fastest, then green, then red. Index 100 splits into levels 2, 2 and 4, which
// scale to the colour (102, 85, 204); indexes 252 to 255 lie past the cube and give black.
Rgb paletteColour(int index) {
  if (index >= kRedLevels * kGreenLevels * kBlueLevels) return {0, 0, 0};
  const int r = index / (kGreenLevels * kBlueLevels);
  const int g = index / kBlueLevels % kGreenLevels;
  const int b = index % kBlueLevels;
  return {static_cast<std::uint8_t>(r * 255 / (kRedLevels - 1)),
          static_cast<std::uint8_t>(g * 255 / (kGreenLevels - 1)),
          static_cast<std::uint8_t>(b * 255 / (kBlueLevels - 1))};
}

// Rounds each channel to its nearest level, the 127 being half of 255, and packs the levels in the
// order paletteColour takes them apart: (102, 85, 204) gives (2 * 7 + 2) * 6 + 4 = 100 again.
int paletteIndex(Rgb c) {
  const int r = (c.r * (kRedLevels - 1) + 127) / 255;
  const int g = (c.g * (kGreenLevels - 1) + 127) / 255;
  const int b = (c.b * (kBlueLevels - 1) + 127) / 255;
  return (r * kGreenLevels + g) * kBlueLevels + b;
}

// Drops the low three bits of each channel without rounding, so 200 becomes 25.
std::uint16_t toRgb555(Rgb c) {
  return static_cast<std::uint16_t>(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
}

// Copies the top bits into the low ones so that the range stays full: 31 becomes 255 and not 248,
// and 25 becomes 206.
std::uint8_t expand5(int v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

// The colour the encoder really received for a pattern colour.
Rgb fedColour(AVPixelFormat format, Rgb c) {
  // Going through the index and back applies the same rounding as fillByHand, so the expected
  // image matches what was put into the frame.
  if (format == AV_PIX_FMT_PAL8) return paletteColour(paletteIndex(c));
  if (format == AV_PIX_FMT_RGB555LE) {
    const std::uint16_t v = toRgb555(c);
    return {expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31)};
  }
  return c;
}

[[noreturn]] void fail(const std::string& step, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  throw std::runtime_error(step + ": " + text);
}

// FFmpeg reports errors as negative codes; zero and positive results pass.
void check(int code, const std::string& step) {
  if (code < 0) fail(step, code);
}

// Formats the fixture fills by hand; the others go through swscale from RGB24.
void fillByHand(const AviFixture& f, int k, AVFrame* frame) {
  for (int y = 0; y < f.height; ++y) {
    // Rows are found through linesize because the frame's buffer may pad them beyond the visible
    // width.
    std::uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
    for (int x = 0; x < f.width; ++x) {
      const Rgb c = patternPixel(k, x, y, f.width, f.height);
      switch (f.pixelFormat) {
        case AV_PIX_FMT_PAL8:
          row[x] = static_cast<std::uint8_t>(paletteIndex(c));
          break;
        case AV_PIX_FMT_RGB555LE: {
          // The format is little-endian whatever the host, so the low byte is stored first.
          const std::uint16_t v = toRgb555(c);
          row[2 * x] = static_cast<std::uint8_t>(v & 0xFF);
          row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        case AV_PIX_FMT_BGRA:
          row[4 * x] = c.b;
          row[4 * x + 1] = c.g;
          row[4 * x + 2] = c.r;
          row[4 * x + 3] = 255;
          break;
        case AV_PIX_FMT_BGR24:
          row[3 * x] = c.b;
          row[3 * x + 1] = c.g;
          row[3 * x + 2] = c.r;
          break;
        default:
          row[3 * x] = c.r;
          row[3 * x + 1] = c.g;
          row[3 * x + 2] = c.b;
          break;
      }
    }
  }
  if (f.pixelFormat == AV_PIX_FMT_PAL8) {
    // A PAL8 frame keeps its indexes in plane 0 and its 256 colours in plane 1, as native-endian
    // 32-bit values with alpha on top. All entries are written, the black ones past the cube too.
    auto* palette = reinterpret_cast<std::uint32_t*>(frame->data[1]);
    for (int i = 0; i < 256; ++i) {
      const Rgb c = paletteColour(i);
      palette[i] = 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    }
  }
}

// Must agree with the switch in fillByHand: RGB24 is handled by its default case, so a format
// added here without a case of its own would be written as three bytes per pixel.
bool filledByHand(AVPixelFormat format) {
  return format == AV_PIX_FMT_PAL8 || format == AV_PIX_FMT_RGB555LE || format == AV_PIX_FMT_BGRA ||
         format == AV_PIX_FMT_BGR24 || format == AV_PIX_FMT_RGB24;
}

// A given name wins over the codec id. The result is null when libavcodec has no such encoder,
// which encoderAvailable reports and writeAvi turns into an exception.
const AVCodec* findEncoder(const AviFixture& f) {
  if (!f.encoderName.empty()) return avcodec_find_encoder_by_name(f.encoderName.c_str());
  return avcodec_find_encoder(f.codec);
}

// Produces the pictures for the encoder, reusing one frame for all of them. It keeps a reference
// to the fixture, which must outlive it, and the pointer that frame() returns stays owned here and
// shows picture k until the next call.
class FrameSource {
 public:
  explicit FrameSource(const AviFixture& f) : fixture_(f), frame_(allocatePicture(f.pixelFormat, f.width, f.height)) {
    if (filledByHand(f.pixelFormat)) return;
    // swscale subsamples the chroma of an odd last column or row wrongly, so the pattern is
    // converted at an even size, its last column and row repeated, and then cropped.
    evenWidth_ = f.width + (f.width & 1);
    // A 33x17 fixture is converted at 34x18; even sizes stay as they are.
    evenHeight_ = f.height + (f.height & 1);
    even_ = allocatePicture(f.pixelFormat, evenWidth_, evenHeight_);
    rgb_.resize(static_cast<std::size_t>(evenWidth_) * 3 * static_cast<std::size_t>(evenHeight_));
    // Source and target have the same size, so swscale changes the pixel format and scales nothing
    // but the chroma.
    sws_.reset(sws_getContext(evenWidth_, evenHeight_, AV_PIX_FMT_RGB24, evenWidth_, evenHeight_, f.pixelFormat,
                              SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!sws_) throw std::runtime_error("creating the RGB24 converter");
    if (f.colorspace != AVCOL_SPC_UNSPECIFIED || f.colorRange != AVCOL_RANGE_UNSPECIFIED) useTaggedColour(f);
  }

  // Frame k, ready to send to the encoder.
  AVFrame* frame(int k) {
    // The encoder may still hold a reference to the buffers of the picture sent before. This gives
    // the frame buffers of its own in that case, so drawing the next picture can't alter one that
    // is still being coded.
    check(av_frame_make_writable(frame_.get()), "making the frame writable");
    if (filledByHand(fixture_.pixelFormat)) {
      fillByHand(fixture_, k, frame_.get());
    } else {
      renderEvenPattern(k);
      const int stride = evenWidth_ * 3;
      const std::uint8_t* planes[1] = {rgb_.data()};
      sws_scale(sws_.get(), planes, &stride, 0, evenHeight_, even_->data, even_->linesize);
      // Copies the fixture's own width and height, which crops the repeated column and row away.
      av_image_copy(frame_->data, frame_->linesize, const_cast<const std::uint8_t**>(even_->data), even_->linesize,
                    fixture_.pixelFormat, fixture_.width, fixture_.height);
    }
    // The time base is the inverse of the frame rate, so one tick is one frame and the packet's
    // pts later tells which frame it codes.
    frame_->pts = k;
    // Leaves the choice of picture type to the encoder.
    frame_->pict_type = AV_PICTURE_TYPE_NONE;
    return frame_.get();
  }

 private:
  static FramePtr allocatePicture(AVPixelFormat format, int width, int height) {
    FramePtr frame(av_frame_alloc());
    if (!frame) throw std::runtime_error("allocating a frame");
    // Format and size must be set before av_frame_get_buffer, which works out the planes from
    // them.
    frame->format = format;
    frame->width = width;
    frame->height = height;
    check(av_frame_get_buffer(frame.get(), 0), "allocating frame buffers");
    return frame;
  }

  // YUV in the tagged matrix (BT.601 when untagged) and range.
  void useTaggedColour(const AviFixture& f) {
    const int matrix = f.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_ITU601 : f.colorspace;
    const int* coefficients = sws_getCoefficients(matrix);
    const bool fullRange = f.colorRange == AVCOL_RANGE_JPEG;
    // The RGB side is always full range, hence the 1 after its coefficients. Brightness 0 with
    // contrast and saturation at 1 << 16, which is 1.0 in 16.16 fixed point, leaves the colours
    // otherwise unchanged.
    if (sws_setColorspaceDetails(sws_.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1, coefficients, fullRange ? 1 : 0, 0,
                                 1 << 16, 1 << 16) < 0) {
      throw std::runtime_error("setting the fixture's colour matrix");
    }
    // The frame carries the same tags that openEncoder gives the codec context.
    frame_->colorspace = f.colorspace;
    frame_->color_range = f.colorRange;
  }

  void renderEvenPattern(int k) {
    const int stride = evenWidth_ * 3;
    // The pattern is drawn at the fixture's true size but with the stride of the even width, which
    // leaves room for the extra column.
    renderPatternRgb24(k, fixture_.width, fixture_.height, rgb_.data(), stride);
    for (int y = 0; y < fixture_.height; ++y) {
      std::uint8_t* row = rgb_.data() + static_cast<std::ptrdiff_t>(y) * stride;
      if (evenWidth_ != fixture_.width) std::memcpy(row + 3 * fixture_.width, row + 3 * (fixture_.width - 1), 3);
    }
    // Comes after the columns are filled, so the copied row already holds its last pixel and the
    // corner is set too.
    if (evenHeight_ != fixture_.height) {
      std::memcpy(rgb_.data() + static_cast<std::ptrdiff_t>(fixture_.height) * stride,
                  rgb_.data() + static_cast<std::ptrdiff_t>(fixture_.height - 1) * stride,
                  static_cast<std::size_t>(stride));
    }
  }

  const AviFixture& fixture_;
  FramePtr frame_;
  FramePtr even_;
  int evenWidth_ = 0;
  int evenHeight_ = 0;
  SwsPtr sws_;
  std::vector<std::uint8_t> rgb_;
};

// Every setting has to be in place before avcodec_open2, which reads them once. Throws when the
// encoder can't be allocated or opened.
CodecContextPtr openEncoder(const AviFixture& f, const AVCodec* codec) {
  CodecContextPtr ctx(avcodec_alloc_context3(codec));
  if (!ctx) throw std::runtime_error("allocating the encoder");
  ctx->width = f.width;
  ctx->height = f.height;
  ctx->pix_fmt = f.pixelFormat;
  ctx->time_base = av_inv_q(f.frameRate);
  ctx->framerate = f.frameRate;
  ctx->gop_size = f.gopSize;
  ctx->max_b_frames = f.maxBFrames;
  ctx->thread_count = 1;
  if (f.closedGop) ctx->flags |= AV_CODEC_FLAG_CLOSED_GOP;
  ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  ctx->colorspace = f.colorspace;
  ctx->color_range = f.colorRange;
  if (f.colorspace == AVCOL_SPC_BT709) {
    ctx->color_primaries = AVCOL_PRI_BT709;
    ctx->color_trc = AVCOL_TRC_BT709;
  }
  if (f.quantiser > 0) {
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    // global_quality is in lambda units, so the quantiser is scaled by FF_QP2LAMBDA (118): 3
    // becomes 354.
    ctx->global_quality = FF_QP2LAMBDA * f.quantiser;
  }
  // Only the GOP decides keyframes, so benchmarks get the keyframe spacing they ask for.
  av_opt_set_int(ctx.get(), "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
  if (std::string(codec->name) == "libx264") {
    av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
    // The fixture's own settings are appended after the fixed ones with a colon, so "ref=1" gives
    // "b-adapt=0:scenecut=0:ref=1".
    const std::string params = "b-adapt=0:scenecut=0" + (f.x264Params.empty() ? "" : ":" + f.x264Params);
    av_opt_set(ctx->priv_data, "x264-params", params.c_str(), 0);
  }
  // x265 keeps its default open GOPs; without a global header it repeats its parameter sets at
  // every keyframe.
  if (std::string(codec->name) == "libx265")
    av_opt_set(ctx->priv_data, "x265-params", "log-level=error:scenecut=0:b-adapt=0", 0);
  check(avcodec_open2(ctx.get(), codec, nullptr), std::string("opening encoder ") + codec->name);
  return ctx;
}

// Owns the output file and its one video stream. The constructor writes the header, write() takes
// packets timed in the encoder's time base, and finish() must follow the last of them.
class Muxer {
 public:
  Muxer(const AviFixture& f, const std::string& path, const AVCodecContext* encoder) {
    AVFormatContext* raw = nullptr;
    check(avformat_alloc_output_context2(&raw, nullptr, "avi", path.c_str()), "creating the AVI muxer");
    format_.reset(raw);
    stream_ = avformat_new_stream(format_.get(), nullptr);
    if (!stream_) throw std::runtime_error("adding the video stream");
    check(avcodec_parameters_from_context(stream_->codecpar, encoder), "copying codec parameters");
    stream_->time_base = encoder->time_base;
    stream_->avg_frame_rate = f.frameRate;
    // Set after the parameters are copied, since the copy would overwrite the tag, and before the
    // header is written.
    if (f.fourcc) stream_->codecpar->codec_tag = f.fourcc;
    check(avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE), "opening " + path);
    check(avformat_write_header(format_.get(), nullptr), "writing the AVI header");
    // Kept apart because writing the header may change the stream's time base; write() converts
    // from this one to whatever the muxer settled on.
    encoderTimeBase_ = encoder->time_base;
  }

  void write(AVPacket* packet, WrittenAvi& stats) {
    ++stats.packets;
    if (packet->flags & AV_PKT_FLAG_KEY) ++stats.keyframes;
    if (packet->pts != packet->dts) ++stats.reorderedPackets;
    // Recorded before the rescaling below, so the times stay in encoder ticks, which are frame
    // numbers.
    stats.displayTimes.push_back(packet->pts);
    if (packet->flags & AV_PKT_FLAG_KEY) {
      lastKeyPts_ = packet->pts;
    } else if (packet->pts < lastKeyPts_) {
      ++stats.leadingPackets;
    }
    av_packet_rescale_ts(packet, encoderTimeBase_, stream_->time_base);
    packet->stream_index = stream_->index;
    check(av_interleaved_write_frame(format_.get(), packet), "writing a packet");
  }

  void finish() { check(av_write_trailer(format_.get()), "writing the AVI trailer"); }

 private:
  OutputFormatPtr format_;
  AVStream* stream_ = nullptr;
  AVRational encoderTimeBase_{1, 1};
  std::int64_t lastKeyPts_ = AV_NOPTS_VALUE;
};

void drain(AVCodecContext* encoder, AVPacket* packet, const std::function<void(AVPacket*)>& sink) {
  for (;;) {
    const int got = avcodec_receive_packet(encoder, packet);
    // Neither code is a failure: EAGAIN means the encoder wants another frame first, and EOF that
    // a flushed encoder has nothing left.
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
    check(got, "receiving a packet");
    sink(packet);
    av_packet_unref(packet);
  }
}

// A coded packet held back from the muxer, in decoding order.
struct HeldPacket {
  // A copy of the payload, since drain releases the packet as soon as the sink returns.
  Bytes bytes;
  // The frame it codes; -1 for an inserted not-coded VOP.
  int frame = -1;
};

// Coding types as MPEG-4 Visual numbers them in a VOP header.
constexpr int kIVop = 0;
constexpr int kBVop = 2;

// Bits needed for the largest increment within a second, den - 1. At 25 frames per second that is
// 24, whose av_log2 is 4, so 5 bits; for 30000/1001 it is 29999 and 15 bits.
int timeIncrementBits(const AVCodecContext* encoder) {
  return av_log2(static_cast<unsigned>(encoder->time_base.den - 1)) + 1;
}

// Puts the fixture's not-coded VOPs in front of the anchors they precede.
std::vector<HeldPacket> withNotCodedVops(const AviFixture& f, const std::vector<HeldPacket>& packets,
                                         int incrementBits) {
  std::vector<HeldPacket> out;
  std::uint32_t anchorIncrement = 0;
  int waiting = 0;
  // Runs one step past the last packet, so that VOPs still waiting are put at the end.
  for (std::size_t i = 0; i <= packets.size(); ++i) {
    // An index listed twice asks for two VOPs.
    waiting += static_cast<int>(std::count(f.notCodedChunks.begin(), f.notCodedChunks.end(), static_cast<int>(i)));
    if (i == packets.size()) {
      waiting += static_cast<int>(std::count_if(f.notCodedChunks.begin(), f.notCodedChunks.end(),
                                                [&](int at) { return at > static_cast<int>(i); }));
    }
    // B-frames let the waiting VOPs pass on to the next anchor. For chunks I P B B P and index 2,
    // the VOP lands in front of the last P, with the time of the first P.
    const bool anchor = i == packets.size() || firstVopType(packets[i].bytes) != kBVop;
    for (; anchor && waiting > 0; --waiting) out.push_back({notCodedVop(incrementBits, anchorIncrement), -1});
    if (i == packets.size()) break;
    // Updated only after the insertion above, which needs the time of the anchor before this one.
    if (anchor) anchorIncrement = vopTimeIncrement(packets[i].bytes, incrementBits);
    out.push_back(packets[i]);
  }
  return out;
}

// Display order of chunks in decoding order: a B-frame shows at once, an anchor once the next
// anchor arrives; a not-coded VOP is an anchor showing the anchor before it again.
std::vector<int> displayOrder(const std::vector<HeldPacket>& chunks) {
  std::vector<int> shown;
  int waitingAnchor = -1;
  int lastAnchor = -1;
  for (const HeldPacket& chunk : chunks) {
    if (chunk.frame >= 0 && firstVopType(chunk.bytes) == kBVop) {
      shown.push_back(chunk.frame);
      continue;
    }
    // For frames coded as 0, 3, 1, 2, a not-coded VOP, then 4, the result is 0, 1, 2, 3, 3, 4. A
    // VOP ahead of the first anchor has nothing to repeat and adds no entry.
    if (waitingAnchor >= 0) shown.push_back(waitingAnchor);
    if (chunk.frame >= 0) lastAnchor = chunk.frame;
    waitingAnchor = lastAnchor;
  }
  if (waitingAnchor >= 0) shown.push_back(waitingAnchor);
  return shown;
}

// Writes chunks as they stand: chunk k at position k.
void writeChunks(const std::vector<Bytes>& chunks, Muxer& muxer, WrittenAvi& stats) {
  PacketPtr packet(av_packet_alloc());
  if (!packet) throw std::runtime_error("allocating a packet");
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    check(av_new_packet(packet.get(), static_cast<int>(chunks[k].size())), "allocating a chunk");
    std::memcpy(packet->data, chunks[k].data(), chunks[k].size());
    // Both times are the chunk's position, so the muxer sees no reordering and displayTimes
    // receives chunk indexes.
    packet->pts = packet->dts = static_cast<std::int64_t>(k);
    if (firstVopType(chunks[k]) == kIVop) packet->flags |= AV_PKT_FLAG_KEY;
    muxer.write(packet.get(), stats);
    av_packet_unref(packet.get());
  }
}

// The held packets rearranged as the fixture asks: packed in the DivX way (chunk k shown as frame
// k) or with not-coded VOPs put in; `shown` gets what each position shows.
std::vector<Bytes> arrangeChunks(const AviFixture& f, const std::vector<HeldPacket>& packets, int incrementBits,
                                 std::vector<int>& shown) {
  std::vector<Bytes> chunks;
  if (f.packedBFrames) {
    std::vector<Bytes> coded;
    for (const HeldPacket& p : packets) coded.push_back(p.bytes);
    chunks = packBFrames(coded, incrementBits);
    for (int k = 0; k < static_cast<int>(chunks.size()); ++k) shown.push_back(k);
    for (int at : f.notCodedChunks) {
      // An index equal to the packet count already means the end and is accepted.
      if (at < static_cast<int>(packets.size()))
        throw std::runtime_error("a packed stream takes not-coded VOPs at its end only");
      // Steps back over chunks that begin with a B-VOP to the last one that begins with an anchor,
      // whose time the new VOP takes.
      std::size_t anchor = chunks.size() - 1;
      while (anchor > 0 && firstVopType(chunks[anchor]) == kBVop) --anchor;
      chunks.push_back(notCodedVop(incrementBits, vopTimeIncrement(chunks[anchor], incrementBits)));
      shown.push_back(shown.back());
    }
    return chunks;
  }
  const std::vector<HeldPacket> arranged = withNotCodedVops(f, packets, incrementBits);
  shown = displayOrder(arranged);
  for (const HeldPacket& p : arranged) chunks.push_back(p.bytes);
  return chunks;
}

}  // namespace

bool encoderAvailable(const AviFixture& fixture) { return findEncoder(fixture) != nullptr; }

WrittenAvi writeAvi(const AviFixture& fixture, const std::string& path) {
  const AVCodec* codec = findEncoder(fixture);
  if (!codec) throw std::runtime_error("no encoder for the fixture");
  CodecContextPtr encoder = openEncoder(fixture, codec);
  Muxer muxer(fixture, path, encoder.get());
  FrameSource source(fixture);
  PacketPtr packet(av_packet_alloc());
  if (!packet) throw std::runtime_error("allocating a packet");
  WrittenAvi stats;
  const bool rearranged = fixture.packedBFrames || !fixture.notCodedChunks.empty();
  std::vector<HeldPacket> held;
  // Packets that go straight to the file are counted by the Muxer. Held ones are compared here,
  // while they still have the encoder's own pts and dts.
  const auto sink = [&](AVPacket* p) {
    if (!rearranged) return muxer.write(p, stats);
    if (p->pts != p->dts) ++stats.reorderedPackets;
    held.push_back({Bytes(p->data, p->data + p->size), static_cast<int>(p->pts)});
  };
  for (int k = 0; k < fixture.frames; ++k) {
    check(avcodec_send_frame(encoder.get(), source.frame(k)), "sending a frame");
    drain(encoder.get(), packet.get(), sink);
  }
  // A null frame starts the flush; without it, frames the encoder delays for B-frames or lookahead
  // would be missing from the file.
  check(avcodec_send_frame(encoder.get(), nullptr), "flushing the encoder");
  drain(encoder.get(), packet.get(), sink);
  if (rearranged) {
    const int reordered = stats.reorderedPackets;
    writeChunks(arrangeChunks(fixture, held, timeIncrementBits(encoder.get()), stats.shownFrames), muxer, stats);
    stats.reorderedPackets = reordered;
  } else {
    // Without rearranging, each position shows the frame fed at it.
    for (int k = 0; k < stats.packets; ++k) stats.shownFrames.push_back(k);
  }
  muxer.finish();
  // Read after the trailer, which still adds to the file.
  stats.fileBytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
  return stats;
}

// Applies the loss of the palette or RGB555 to the pattern and stores it as B, G, R. Loss from YUV
// conversion or from the codec isn't included, so comparisons with such files need a tolerance.
DibImage fedImage(const AviFixture& fixture, int k) {
  DibImage image = DibImage::blank(fixture.width, fixture.height);
  for (int y = 0; y < fixture.height; ++y) {
    std::uint8_t* row = image.rowFromTop(y);
    for (int x = 0; x < fixture.width; ++x) {
      const Rgb c = fedColour(fixture.pixelFormat, patternPixel(k, x, y, fixture.width, fixture.height));
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
    }
  }
  return image;
}

}  // namespace testsupport
