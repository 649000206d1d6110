/*
 * Lets libavformat demux from a shared AviFileReader through callbacks. openReaderInput() has
 * openReaderIo() build the AVIOContext and opens a format context on it; from then on readPacket()
 * and seekTo() work on a cursor private to that context, so several demuxers can read one file
 * without moving each other's position.
 */
#include "source/decode/ReaderInput.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

constexpr int kBufferBytes = 64 * 1024;

// One demuxer's read position over the shared file.
struct ReaderCursor final : CustomInput {
  explicit ReaderCursor(std::shared_ptr<const AviFileReader> file) : reader(std::move(file)) {}
  std::shared_ptr<const AviFileReader> reader;
  std::int64_t offset = 0;
};

int readPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto& cursor = *static_cast<ReaderCursor*>(opaque);
  const std::int64_t left = cursor.reader->size() - cursor.offset;
  if (left <= 0) return AVERROR_EOF;
  // Cut to what is left, because readAt() refuses a range past the end: with 100 bytes left, a
  // request for 65536 reads 100 and the next call reports the end.
  const auto count = static_cast<std::size_t>(std::min<std::int64_t>(size, left));
  if (!cursor.reader->readAt(cursor.offset, buffer, count)) {
    return cursor.reader->cancelled() ? AVERROR_EXIT : AVERROR(EIO);
  }
  cursor.offset += static_cast<std::int64_t>(count);
  return static_cast<int>(count);
}

std::int64_t seekTo(void* opaque, std::int64_t offset, int whence) {
  auto& cursor = *static_cast<ReaderCursor*>(opaque);
  const std::int64_t size = cursor.reader->size();
  std::int64_t target = 0;
  // AVSEEK_FORCE is a flag that may be combined with whence, so it is masked off first.
  // AVSEEK_SIZE only asks for the length and leaves the cursor alone.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return size;
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = cursor.offset + offset;
      break;
    case SEEK_END:
      target = size + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (target < 0) return AVERROR(EINVAL);
  cursor.offset = target;
  return target;
}

}  // namespace

AVIOContext* openReaderIo(std::shared_ptr<const AviFileReader> reader) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (buffer == nullptr) return nullptr;
  auto* cursor = new ReaderCursor(std::move(reader));
  AVIOContext* io = avio_alloc_context(buffer, kBufferBytes, 0, cursor, readPacket, nullptr, seekTo);
  // The context takes over buffer and cursor only once it exists; until then both are freed here.
  if (io == nullptr) {
    av_free(buffer);
    delete cursor;
  }
  return io;
}

FormatContextPtr openReaderInput(std::shared_ptr<const AviFileReader> reader, const char* name,
                                 const AVInputFormat* format, AVIOInterruptCB interrupt, int& result) {
  result = AVERROR(ENOMEM);
  AVIOContext* io = openReaderIo(std::move(reader));
  if (io == nullptr) return nullptr;
  AVFormatContext* context = avformat_alloc_context();
  if (context == nullptr) {
    closeCustomInput(io);
    return nullptr;
  }
  context->pb = io;
  context->interrupt_callback = interrupt;
  // On failure the call frees the context but leaves its own input to the caller.
  result = avformat_open_input(&context, name, format, nullptr);
  if (result < 0) {
    closeCustomInput(io);
    return nullptr;
  }
  return FormatContextPtr(context);
}
