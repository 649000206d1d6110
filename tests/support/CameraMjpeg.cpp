/*
 * Builds the chunk body of a Motion-JPEG test frame and the picture a decoder should make of it.
 * Pattern rows are rendered as RGB24, encoded with libavcodec, then rewritten with an 'AVI1'
 * segment and, on request, without their Huffman tables. An interlaced chunk goes through that
 * path twice, once per field, and the two pictures are joined. The expected image is woven
 * straight from pattern frames and never passes through the encoder, so chunk and expectation must
 * agree on which rows come from frame k and which from k + kOddRowsOffset.
 */
#include "tests/support/CameraMjpeg.h"

#include "tests/support/AvOwners.h"
#include "tests/support/FramePattern.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <stdexcept>
#include <string>

namespace testsupport {
namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kHuffmanTables = 0xC4;
constexpr int kOddRowsOffset = 7;

// Encodes `rgb` (top-down RGB24 rows) as one baseline JPEG with libavcodec's MJPEG encoder.
std::vector<std::uint8_t> encodeJpeg(const std::vector<std::uint8_t>& rgb, int width, int height, bool standardTables) {
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (encoder == nullptr) throw std::runtime_error("no MJPEG encoder");
  CodecContextPtr codec(avcodec_alloc_context3(encoder));
  codec->width = width;
  codec->height = height;
  codec->pix_fmt = AV_PIX_FMT_YUVJ422P;
  codec->time_base = AVRational{1, 25};
  // Selects a fixed quantiser scale, here 2, in place of a target bit rate. Like the Huffman
  // option below, it has to be set before avcodec_open2.
  codec->flags |= AV_CODEC_FLAG_QSCALE;
  codec->global_quality = FF_QP2LAMBDA * 2;
  // The encoder may otherwise compute Huffman tables to suit the picture. Once the DHT segments
  // are gone, a decoder can only fall back on the standard tables, so the scan must have been
  // coded with them.
  if (standardTables) av_opt_set(codec->priv_data, "huffman", "default", 0);
  if (avcodec_open2(codec.get(), encoder, nullptr) < 0) throw std::runtime_error("opening the MJPEG encoder");
  FramePtr frame(av_frame_alloc());
  frame->width = width;
  frame->height = height;
  frame->format = AV_PIX_FMT_YUVJ422P;
  if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::runtime_error("allocating a frame");
  SwsPtr scaler(sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUVJ422P, SWS_POINT, nullptr,
                               nullptr, nullptr));
  const std::uint8_t* source[4] = {rgb.data(), nullptr, nullptr, nullptr};
  const int sourceStride[4] = {3 * width, 0, 0, 0};
  sws_scale(scaler.get(), source, sourceStride, 0, height, frame->data, frame->linesize);
  PacketPtr packet(av_packet_alloc());
  // One frame in gives one packet out at once, since MJPEG pictures are coded independently and
  // the encoder needs no later frames.
  if (avcodec_send_frame(codec.get(), frame.get()) < 0 || avcodec_receive_packet(codec.get(), packet.get()) < 0) {
    throw std::runtime_error("encoding a JPEG picture");
  }
  return std::vector<std::uint8_t>(packet->data, packet->data + packet->size);
}

// Puts an 'AVI1' APP0 segment after the start marker and, if asked, drops the DHT segments.
std::vector<std::uint8_t> asCameraWritesIt(const std::vector<std::uint8_t>& jpeg, std::uint8_t polarity,
                                           bool dropTables) {
  if (jpeg.size() < 4 || jpeg[0] != kMarker || jpeg[1] != kStartOfImage) throw std::runtime_error("not a JPEG picture");
  // The APP0 length of 16 counts its own two bytes: 2 + 4 for 'AVI1' + 1 polarity + 1 zero + two
  // 32-bit sizes. The loop below must therefore append exactly 8 bytes, high byte first.
  std::vector<std::uint8_t> out{kMarker, kStartOfImage, kMarker, 0xE0, 0, 16, 'A', 'V', 'I', '1', polarity, 0};
  const std::uint32_t fieldSize = static_cast<std::uint32_t>(jpeg.size() + 16);
  for (int repeat = 0; repeat < 2; ++repeat) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(fieldSize >> shift));
  }
  // Skips the source's start marker, which `out` already holds.
  std::size_t at = 2;
  // Segments up to the scan are copied one by one; the entropy-coded data after it whole.
  while (at + 4 <= jpeg.size() && jpeg[at] == kMarker && jpeg[at + 1] != kStartOfScan) {
    // Big-endian, and it includes the two length bytes but not the marker. Bytes 00 10 give 16, so
    // the segment takes 18 bytes and `at` moves by 2 + 16.
    const std::size_t length = static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (!(dropTables && jpeg[at + 1] == kHuffmanTables))
      out.insert(out.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + length);
    at += 2 + length;
  }
  out.insert(out.end(), jpeg.begin() + at, jpeg.end());
  return out;
}

// The rows of pattern frame `k` with y % step == first, top-down RGB24.
std::vector<std::uint8_t> patternRows(int k, const CameraMjpeg& camera, int first, int step) {
  std::vector<std::uint8_t> whole(static_cast<std::size_t>(3 * camera.width * camera.height));
  renderPatternRgb24(k, camera.width, camera.height, whole.data(), 3 * camera.width);
  std::vector<std::uint8_t> rows;
  // With first 1 and step 2, a height of 48 gives rows 1, 3, ... 47, which is 24 rows or one
  // field.
  for (int y = first; y < camera.height; y += step) {
    rows.insert(rows.end(), whole.begin() + 3 * camera.width * y, whole.begin() + 3 * camera.width * (y + 1));
  }
  return rows;
}

}  // namespace

std::vector<std::uint8_t> cameraMjpegChunk(const CameraMjpeg& camera, int k) {
  // One flag steers both the encoding and the dropping of tables; the two must not be set apart.
  const bool standard = camera.withoutHuffmanTables;
  if (!camera.interlaced) {
    return asCameraWritesIt(encodeJpeg(patternRows(k, camera, 0, 1), camera.width, camera.height, standard), 0,
                            standard);
  }
  const int fieldHeight = camera.height / 2;
  std::vector<std::uint8_t> chunk = asCameraWritesIt(
      encodeJpeg(patternRows(k + kOddRowsOffset, camera, 1, 2), camera.width, fieldHeight, standard), 1, standard);
  const std::vector<std::uint8_t> second =
      asCameraWritesIt(encodeJpeg(patternRows(k, camera, 0, 2), camera.width, fieldHeight, standard), 2, standard);
  chunk.insert(chunk.end(), second.begin(), second.end());
  return chunk;
}

DibImage cameraMjpegExpected(const CameraMjpeg& camera, int k) {
  DibImage image = patternDib(k, camera.width, camera.height);
  if (!camera.interlaced) return image;
  // Both fields are cut from full-height patterns, so row y here equals row y of the frame it was
  // taken from, with no scaling between them.
  const DibImage second = patternDib(k + kOddRowsOffset, camera.width, camera.height);
  for (int y = 1; y < camera.height; y += 2) {
    std::copy(second.rowFromTop(y), second.rowFromTop(y) + second.stride(), image.rowFromTop(y));
  }
  return image;
}

}  // namespace testsupport
