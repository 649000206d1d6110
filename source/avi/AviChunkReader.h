#pragma once

// Reads the frame chunks of one video stream into packets, checked against what the index says,
// and tells what each does to display order.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "source/avi/AviDisplayOrder.h"
#include "source/avi/AviSource.h"

// True unless `data` holds an MPEG-4 Visual layer header (in a stream of `codecId`) declaring more
// than `maxPixels` pixels. libavcodec's MPEG-4 decoder sets up its tables, with frame threads every
// thread's, for the size a layer header declares before it checks that size against its limit.
bool layerHeadersFitLimit(AVCodecID codecId, std::int64_t maxPixels, const std::uint8_t* data, std::size_t size);

class AviChunkReader {
 public:
  // Reads chunks of `track` in `source`; MPEG-4 Visual layer headers above `maxPixels` are refused.
  AviChunkReader(std::shared_ptr<const AviSource> source, std::shared_ptr<const AviVideoTrack> track,
                 std::int64_t maxPixels);

  // Reads the chunk of entry `index` into `packet`: it must be this stream's data chunk of the
  // indexed size, held whole by the file. False when it cannot be read, `packet` then left empty.
  bool read(int index, AVPacket& packet) const;

  // What the chunk in `packet` does to display order (not-coded and packed pictures are told
  // apart for MPEG-4 Visual only) and whether it may be left out; learns the MPEG-4 Visual
  // layer's time increment width from its headers.
  AviDisplayOrder::Chunk classify(const AVPacket& packet);

 private:
  std::shared_ptr<const AviSource> source_;
  std::shared_ptr<const AviVideoTrack> track_;
  std::int64_t maxPixels_;
  bool mpeg4_;
  // The MPEG-4 Visual layer's vop_time_increment width; 0 until a layer header is seen.
  int timeIncrementBits_ = 0;
};
