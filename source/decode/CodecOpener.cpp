#include "source/decode/CodecOpener.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

namespace {

// How many times the pixels of the stated frame size a picture may have. Pictures differ from that
// size by a few rows at most; one far larger is damage, and would otherwise make a tiny file decode
// pictures of up to 8191 x 8191 pixels.
constexpr std::int64_t kLargestPictureGrowth = 4;
// libavcodec counts its edge buffers against the same limit: some 280 rows of a padded line. The
// allowance is taken over at least this many rows of the line with this much slack.
constexpr std::int64_t kEdgeBufferRows = 288;
constexpr std::int64_t kLineSlack = 256;

bool limited(int resource) {
  rlimit limit{};
  return ::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace

bool allocationsMayFail() { return limited(RLIMIT_AS) || limited(RLIMIT_DATA); }

CodecContextPtr openCodec(const AVCodecParameters& parameters, const CodecSetup& setup) {
  const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
  if (decoder == nullptr) return nullptr;
  CodecContextPtr codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), &parameters) < 0) return nullptr;
  if (setup.limitToStatedSize && parameters.width > 0 && parameters.height > 0) {
    const std::int64_t declared =
        (parameters.width + kLineSlack) * std::max<std::int64_t>(parameters.height, kEdgeBufferRows);
    // Compared before multiplying: both sides of a header's size may be near 2^31.
    if (declared < codec->max_pixels / kLargestPictureGrowth) codec->max_pixels = declared * kLargestPictureGrowth;
  }
  if (setup.prepare && !setup.prepare(*codec)) return nullptr;
  if (setup.threads == DecoderThreads::own) {
    codec->thread_count = 0;
    codec->thread_type = allocationsMayFail() ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
  } else {
    codec->thread_count = 1;
  }
  if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return nullptr;
  return codec;
}
