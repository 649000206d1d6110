#pragma once

// RAII owners for the FFmpeg objects the fixture code uses: the library's own
// owners, plus the muxer, which only the fixtures write with.

#include "source/decode/FfmpegOwners.h"

#include <memory>

namespace testsupport {

// Frees a muxer context together with its output file.
struct OutputFormatDeleter {
  void operator()(AVFormatContext* f) const {
    if (f->pb && !(f->oformat->flags & AVFMT_NOFILE)) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};

using ::CodecContextPtr;
using ::FramePtr;
using ::PacketPtr;
using SwsPtr = ::SwsContextPtr;
using InputFormatPtr = ::FormatContextPtr;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;

}  // namespace testsupport
