#pragma once

// Reads the preview of one AVI file on a worker thread: its facts and any frame of its first
// video stream, through the AVI library with handles of its own.
//
// Requests carry the number of the file they are for and, for frames, a sequence number; a
// request that is no longer the latest when the worker reaches it is skipped, so a highlight
// that moved on, or a slider dragged past many frames, costs no reading; and the file of a
// request no longer latest is read no further, even amid the long scan of a file without index.

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "avi/AviHandleOwners.h"
#include "avi/mAVIDecs.h"

namespace platform {

struct AviPreviewFacts {
  int width = 0;
  int height = 0;
  std::int32_t start = 0;
  std::int32_t frames = 0;
  double framesPerSecond = 0;
  QString codec;
  // False when frames come at the coded size because the decoder could not scale them to the
  // frame rectangle: then their own proportions, not width x height, are the frame's.
  bool keepsFrameShape = true;
};

// One answer of the worker: a file's facts and first frame (`sequence` 0; `opened` false when
// the file has no preview), or a later frame (`sequence` of its request; `frame` null when it
// could not be decoded).
struct AviPreviewResult {
  std::uint64_t file = 0;
  std::uint64_t sequence = 0;
  bool opened = false;
  AviPreviewFacts facts;
  std::int32_t position = 0;
  QImage frame;
};

// The latest requests; written on the GUI thread, read by the worker.
struct AviPreviewLatest {
  std::atomic<std::uint64_t> file{0};
  std::atomic<std::uint64_t> frame{0};
};

class AviPreviewReader : public QObject {
 public:
  using Deliver = std::function<void(const AviPreviewResult&)>;

  // `deliver` is called on the worker thread with each answer that is still wanted.
  AviPreviewReader(std::shared_ptr<const AviPreviewLatest> latest, Deliver deliver);
  ~AviPreviewReader() override;

  // Worker thread: opens `path` as file number `file` and delivers its facts and first frame.
  void open(std::uint64_t file, const QString& path);
  // Worker thread: delivers the frame at `position` of file number `file`.
  void readFrame(std::uint64_t file, std::uint64_t sequence, std::int32_t position);

 private:
  bool stale(std::uint64_t file) const;
  void close();
  QImage frameAt(std::int32_t position);

  std::shared_ptr<const AviPreviewLatest> latest_;
  Deliver deliver_;
  // Declared in this order so that the decoder goes first, then the stream, then the file.
  AviFilePtr file_;
  AviStreamPtr stream_;
  GetFramePtr decoder_;
};

// A Packed DIB of 24 or 32 bits, bottom-up or top-down, as an image; null for other layouts.
QImage imageFromPackedDib(const void* packedDib);

}  // namespace platform
