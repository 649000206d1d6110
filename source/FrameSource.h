#pragma once

// One opened video file, whatever reads it: its streams' facts, their positions and key positions,
// a position's time, and decoders of its frames. Our own reader serves AVI files
// (source/avi/AviFrameSource.h), libavformat every other container
// (source/container/ContainerFrameSource.h); the AVI file library's handles are a thin table over
// this one interface. Immutable once opened, so every handle of a file shares it across threads.

#include <cstdint>
#include <memory>
#include <optional>

#include "source/AviRecords.h"
#include "source/DecoderThreads.h"

// Delivers the frame of any position of one video stream.
class FrameDecoder {
 public:
  virtual ~FrameDecoder() = default;
  // The Packed DIB of `position`, owned by the decoder and valid until the next call; null if the
  // position lies outside the stream or its picture cannot be had.
  virtual void* frameAt(std::int32_t position) = 0;
};

// A pixel's shape: it shows num / den as wide as it is high.
struct PixelShape {
  int num = 0;
  int den = 1;
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;

  // The file record.
  virtual AVIFILEINFOA fileInfo() const = 0;
  // The number of the `nth` stream of type `type` (0: any type), or -1 when there is none.
  virtual int findStream(FOURCC type, std::int32_t nth) const = 0;

  // The stream's first position, or -1.
  virtual std::int32_t start(int stream) const = 0;
  // The stream's number of positions, or -1.
  virtual std::int32_t length(int stream) const = 0;
  // The stream record.
  virtual AVISTREAMINFOA streamInfo(int stream) const = 0;
  // The shape of the stream's pixels as the file states it (0 / 1 when it does not); nothing for a
  // stream that is not video.
  virtual std::optional<PixelShape> pixelShape(int stream) const = 0;
  // AVIStreamFindSample's answer: with FIND_KEY and FIND_NEXT the first key position at or after
  // `position`, with FIND_KEY and FIND_PREV the last one at or before it; -1 when there is none.
  virtual std::int32_t findKey(int stream, std::int32_t position, std::int32_t flags) const = 0;
  // AVIStreamFindKeyPicture's answer: as findKey, by the positions where key frames' own pictures
  // show (after the pictures coded behind a key frame that show before it).
  virtual std::int32_t findKeyPicture(int stream, std::int32_t position, std::int32_t flags) const = 0;
  // Microseconds from the first position's time to `position`'s (the length: the end of the last
  // frame); -1 outside the stream and where positions carry no times of their own.
  virtual std::int64_t positionTime(int stream, std::int32_t position) const = 0;
  // A decoder of the video stream delivering `wanted` (AVIStreamGetFrameOpen's rules); null when
  // the codec or the format cannot be served.
  virtual std::unique_ptr<FrameDecoder> openDecoder(int stream, const BITMAPINFOHEADER* wanted,
                                                    DecoderThreads threads) const = 0;
  // Closes the file's descriptor until it is next read, when the file is opened again and reads
  // fail if it is no longer the same file; only while no decoder of it is open.
  virtual void parkDescriptor() const = 0;
};
