/*
 * Turns a decoded picture with HDR or wide-gamut tags into 16-bit BT.709 RGB through a libavfilter
 * graph that is kept between calls. toBt709 asks prepare for a graph, and prepare writes the
 * filter text from the frame's tags and rebuilds only when that text, the size or the pixel format
 * has changed. The frame then goes in at source_ and the converted one comes out of sink_ into
 * output_. Both contexts belong to graph_ and are valid only while it is set.
 */
#include "source/decode/ToneMapping.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/pixdesc.h>
}

#include <new>

namespace {

bool isHdr(AVColorTransferCharacteristic transfer) {
  return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

// The picture's own tags, or what such a stream means when one is missing: the BT.2020 matrix
// and limited range. Spelled as zscale's options take them.
std::string inputTags(const AVFrame& frame) {
  const char* matrix = frame.colorspace == AVCOL_SPC_BT2020_CL ? "2020_cl" : "2020_ncl";
  if (frame.colorspace == AVCOL_SPC_BT709) matrix = "709";
  // A transfer not named here, an unspecified one included, counts as 709.
  const char* transfer = frame.color_trc == AVCOL_TRC_SMPTE2084      ? "smpte2084"
                         : frame.color_trc == AVCOL_TRC_ARIB_STD_B67 ? "arib-std-b67"
                         : frame.color_trc == AVCOL_TRC_BT2020_12    ? "2020_12"
                         : frame.color_trc == AVCOL_TRC_BT2020_10    ? "2020_10"
                                                                     : "709";
  const char* primaries = frame.color_primaries == AVCOL_PRI_BT709 ? "709" : "2020";
  const char* range = frame.color_range == AVCOL_RANGE_JPEG ? "full" : "limited";
  // A PQ picture with no other tags gives "tin=smpte2084:min=2020_ncl:pin=2020:rin=limited".
  return std::string("tin=") + transfer + ":min=" + matrix + ":pin=" + primaries + ":rin=" + range;
}

}  // namespace

void FilterGraphFreer::operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }

bool ToneMapping::converts(const AVFrame& frame) {
  return isHdr(frame.color_trc) || frame.color_primaries == AVCOL_PRI_BT2020;
}

std::string ToneMapping::filtersFor(const AVFrame& frame) {
  const std::string in = inputTags(frame);
  // Out to full-range RGB, which has no matrix: the DIB's conversion takes it as it stands.
  const std::string out = "zscale=t=bt709:p=bt709:r=full,format=gbrp16le";
  if (!isHdr(frame.color_trc)) return "zscale=" + in + ":t=bt709:p=bt709:r=full,format=gbrp16le";
  // Nominal peak 100 nits: diffuse white where SDR white is.
  return "zscale=" + in + ":t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0," + out;
}

bool ToneMapping::prepare(const AVFrame& frame) {
  const std::string filters = filtersFor(frame);
  // The text carries the tags, so comparing it also catches a change of transfer, matrix,
  // primaries or range that leaves size and format alone.
  if (graph_ && frame.width == width_ && frame.height == height_ && frame.format == format_ && filters == filters_) {
    return true;
  }
  graph_.reset(avfilter_graph_alloc());
  if (!graph_) return false;
  // The run decodes in lanes of its own, one per core.
  graph_->nb_threads = 1;
  const std::string source = "video_size=" + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                             ":pix_fmt=" + std::to_string(frame.format) + ":time_base=1/25:pixel_aspect=1/1";
  if (avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", source.c_str(), nullptr,
                                   graph_.get()) < 0 ||
      avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_.get()) <
          0) {
    graph_.reset();
    return false;
  }
  // The names are seen from the filter text: the open output is the source that feeds the chain,
  // the open input the sink that takes its result.
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  bool made = outputs != nullptr && inputs != nullptr;
  if (made) {
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    made = outputs->name != nullptr && inputs->name != nullptr &&
           avfilter_graph_parse_ptr(graph_.get(), filters.c_str(), &inputs, &outputs, nullptr) >= 0 &&
           avfilter_graph_config(graph_.get(), nullptr) >= 0;
  }
  // Parsing leaves in the lists what it did not link, and freeing a null list does nothing, so
  // this holds for success and failure alike.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (!made) {
    graph_.reset();
    return false;
  }
  width_ = frame.width;
  height_ = frame.height;
  format_ = frame.format;
  filters_ = filters;
  return true;
}

const AVFrame* ToneMapping::toBt709(const AVFrame& frame) {
  if (!input_) input_.reset(av_frame_alloc());
  if (!output_) output_.reset(av_frame_alloc());
  if (!input_ || !output_) throw std::bad_alloc();
  if (!prepare(frame)) return nullptr;
  av_frame_unref(output_.get());
  // A reference of our own, so that the source can take it over while the caller's frame stays as
  // it was.
  if (av_frame_ref(input_.get(), &frame) < 0) return nullptr;
  // A running count instead of the stream's times, so the numbers keep rising whatever order the
  // caller decodes in.
  input_->pts = pts_++;
  // The source takes the reference and leaves input_ empty.
  if (av_buffersrc_add_frame(source_, input_.get()) < 0) {
    av_frame_unref(input_.get());
    graph_.reset();
    return nullptr;
  }
  if (av_buffersink_get_frame(sink_, output_.get()) < 0) {
    // One picture in must give one out. Dropping the graph keeps a picture left inside it from
    // coming out for a later frame.
    graph_.reset();
    return nullptr;
  }
  return output_.get();
}
