#pragma once

// AVFrame fields that newer FFmpeg releases deprecate or remove, read the way the release
// being built against wants, so the same code builds warning-free on FFmpeg 5.1, 6.x and 7.x.

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/version.h>
}

// Whether the decoder marked `frame` as a keyframe (AV_FRAME_FLAG_KEY replaced key_frame in 6.1).
inline bool frameMarkedKey(const AVFrame& frame) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100) && defined(AV_FRAME_FLAG_KEY)
  return (frame.flags & AV_FRAME_FLAG_KEY) != 0;
#else
  return frame.key_frame != 0;
#endif
}

extern "C" {
#include <libavformat/avformat.h>
}

// The stream's display matrix (9 values), or null when it has none (the side data moved from the
// stream to its codec parameters in 6.1).
inline const std::int32_t* streamDisplayMatrix(const AVStream& stream) {
#if LIBAVFORMAT_VERSION_INT >= AV_VERSION_INT(60, 15, 100)
  const AVPacketSideData* data = av_packet_side_data_get(
      stream.codecpar->coded_side_data, stream.codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
  if (data == nullptr || data->size < 9 * 4) return nullptr;
  return reinterpret_cast<const std::int32_t*>(data->data);
#else
  std::size_t size = 0;
  const std::uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (data == nullptr || size < 9 * 4) return nullptr;
  return reinterpret_cast<const std::int32_t*>(data);
#endif
}
