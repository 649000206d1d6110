#pragma once

// HDR and wide-gamut pictures in the colours of ordinary video: PQ (HDR10) and HLG pictures are
// tone-mapped to BT.709 SDR, and BT.2020 SDR pictures moved to BT.709 primaries, by the chain the
// field uses on FFmpeg's command line (zscale to linear light, BT.709 primaries, the tonemap
// filter's Hable curve without desaturation, zscale back to BT.709), run in libavfilter. The result
// keeps 16 bits per channel, so a 10-bit source loses its precision only in the last conversion.

#include "source/decode/FfmpegOwners.h"

#include <cstdint>
#include <string>

struct AVFilterGraph;
struct AVFilterContext;

struct FilterGraphFreer {
  void operator()(AVFilterGraph* graph) const;
};
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFreer>;

class ToneMapping {
 public:
  // Whether `frame` is tagged as one this converts: PQ or HLG transfer, or BT.2020 primaries.
  static bool converts(const AVFrame& frame);
  // The filters for `frame`'s tags, as FFmpeg's command line writes them.
  static std::string filtersFor(const AVFrame& frame);

  // `frame` in BT.709 SDR colours as 16-bit full-range RGB planes (GBRP16), owned by this object
  // and valid until the next call; null when the filters cannot be set up or fail. May throw
  // std::bad_alloc.
  const AVFrame* toBt709(const AVFrame& frame);

 private:
  // (Re)makes the filters for the frame's size, format and tags.
  bool prepare(const AVFrame& frame);

  FilterGraphPtr graph_;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  FramePtr input_;
  FramePtr output_;
  std::int64_t pts_ = 0;
  // What the filters were made for.
  int width_ = 0;
  int height_ = 0;
  int format_ = -1;
  std::string filters_;
};
