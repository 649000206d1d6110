/*
 * Turns a video file into a ContainerSource and opens further demuxers over it. Both
 * openContainerSource overloads end in the second, which opens a demuxer, picks the video stream,
 * copies what must outlive that demuxer, then has the packets scanned into the index. Where the
 * index has no times and the codec may reorder, a decoding pass then settles the order shown.
 * openContainerDemuxer needs just the reader, path and stream number, so it already serves that
 * last step, before the source is complete.
 */
#include "source/container/ContainerSource.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "source/container/ContainerDecodedOrder.h"
#include "source/decode/FfmpegCompat.h"
#include "source/decode/ReaderInput.h"

extern "C" {
#include <libavutil/display.h>
}

namespace {

// Demuxers that read any file by its name alone and show text as pictures: not videos.
bool readsTextAsVideo(const AVInputFormat& format) { return std::strcmp(format.name, "tty") == 0; }

// FFmpeg calls this during blocking work; a nonzero answer ends it with AVERROR_EXIT, which
// becomes AVIERR_USERABORT. `opaque` is the caller's std::function itself, not a copy, and an
// empty one never stops anything.
int asksToStop(void* opaque) {
  const auto* cancelled = static_cast<const std::function<bool()>*>(opaque);
  return *cancelled && (*cancelled)() ? 1 : 0;
}

// Whether the file begins as a container libavformat knows does, whatever its name says.
bool beginsAsContainer(const std::shared_ptr<const AviFileReader>& reader) {
  AVIOContext* io = openReaderIo(reader);
  if (io == nullptr) return false;
  const AVInputFormat* format = nullptr;
  // No name: an extension alone does not make a file a video.
  const int score = av_probe_input_buffer2(io, &format, "", nullptr, 0, 0);
  closeCustomInput(io);
  // A negative score, libavformat's error, fails this test too; one at or below the retry level is
  // too weak a guess to count.
  return format != nullptr && score > AVPROBE_SCORE_RETRY && !readsTextAsVideo(*format);
}

// Causes that say nothing about the contents are sorted out first; what remains costs a second
// look at the file's beginning.
HRESULT openError(int result, const std::shared_ptr<const AviFileReader>& reader) {
  if (result == AVERROR(ENOENT) || result == AVERROR(EACCES) || result == AVERROR(EISDIR) || result == AVERROR(EPERM)) {
    return AVIERR_FILEOPEN;
  }
  if (result == AVERROR_EXIT) return AVIERR_USERABORT;
  if (result == AVERROR(ENOMEM)) return AVIERR_MEMORY;
  // A known container that cannot be opened is cut short or lacks its index (an MP4 without its
  // moov box), rather than something else than a video.
  return beginsAsContainer(reader) ? AVIERR_FILEREAD : AVIERR_BADFORMAT;
}

// Opens a demuxer on `reader`'s file (named `path`) and learns its streams; `cancelled`, when
// given, must outlive the context.
FormatContextPtr openDemuxer(const std::shared_ptr<const AviFileReader>& reader, const std::string& path,
                             const std::function<bool()>* cancelled, HRESULT& error) {
  AVIOInterruptCB interrupt{nullptr, nullptr};
  if (cancelled != nullptr && *cancelled) {
    interrupt = AVIOInterruptCB{asksToStop, const_cast<std::function<bool()>*>(cancelled)};
  }
  int opened = 0;
  FormatContextPtr context = openReaderInput(reader, path.c_str(), nullptr, interrupt, opened);
  if (!context) {
    error = openError(opened, reader);
    return nullptr;
  }
  if (readsTextAsVideo(*context->iformat)) {
    error = AVIERR_BADFORMAT;
    return nullptr;
  }
  // Some containers yield sizes and rates only once packets are read, so this comes before a
  // stream is picked or its rate taken.
  const int found = avformat_find_stream_info(context.get(), nullptr);
  if (found < 0) {
    error = found == AVERROR_EXIT ? AVIERR_USERABORT : found == AVERROR(ENOMEM) ? AVIERR_MEMORY : AVIERR_FILEREAD;
    return nullptr;
  }
  return context;
}

// With audio at 0, a cover picture at 1 and video at 2 the answer is 2. A video stream whose size
// is still unknown is passed over too; -1 becomes AVIERR_NODATA.
int firstVideoStream(const AVFormatContext& context) {
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    const AVStream& stream = *context.streams[i];
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    if ((stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) continue;
    if (stream.codecpar->width <= 0 || stream.codecpar->height <= 0) continue;
    return static_cast<int>(i);
  }
  return -1;
}

// Discard settings belong to one context, so each new demuxer needs this before its packets are
// read. It covers the streams known at that moment; ContainerPacketReader still compares
// stream_index on every packet.
void readOnly(AVFormatContext& context, int stream) {
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    context.streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
}

AVRational statedRate(const AVStream& stream) {
  if (stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0) return stream.avg_frame_rate;
  if (stream.r_frame_rate.num > 0 && stream.r_frame_rate.den > 0) return stream.r_frame_rate;
  return AVRational{0, 1};
}

}  // namespace

// The angle alone cannot tell a mirrored picture from a plain one, so the branches also look at
// the signs of matrix elements. A null or singular matrix (angle NaN) gives no turn.
ContainerUpright uprightFor(const std::int32_t* m) {
  ContainerUpright upright;
  if (m == nullptr) return upright;
  const double angle = av_display_rotation_get(m);
  if (std::isnan(angle)) return upright;
  // FFmpeg's command line: the clockwise angle in [0, 360), then transposes and flips.
  double theta = -std::round(angle);
  // For a counterclockwise angle of 90, theta is -90; -90 / 360 + 0.0025 floors to -1, so theta
  // becomes 270.
  theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
  // Theta is whole by now, so the tolerance absorbs no more than floating-point error: an angle of
  // -89.6 was rounded to 90 here, while -89.4 gives 89 and matches no branch.
  if (std::fabs(theta - 90) < 1.0) {
    // transpose=cclock_flip when m[3] > 0, else transpose=clock.
    upright.swap = true;
    // A plain clockwise quarter turn has m[3] negative: output row 0, column 0 then shows the
    // coded picture's last row, first column.
    upright.flipRows = m[3] <= 0;
  } else if (std::fabs(theta - 180) < 1.0) {
    // A plain half turn has both elements negative and flips both ways; with m[4] positive the
    // picture is just mirrored left to right.
    upright.flipColumns = m[0] < 0;
    upright.flipRows = m[4] < 0;
  } else if (std::fabs(theta - 270) < 1.0) {
    // transpose=clock_flip when m[3] < 0, else transpose=cclock.
    upright.swap = true;
    upright.flipColumns = true;
    upright.flipRows = m[3] < 0;
  } else if (std::fabs(theta) < 1.0) {
    upright.flipRows = m[4] < 0;
  }
  return upright;
}

std::shared_ptr<const ContainerSource> openContainerSource(const char* path, HRESULT& error,
                                                           std::function<bool()> cancelled) {
  error = AVIERR_OK;
  if (path == nullptr) {
    error = AVIERR_BADPARAM;
    return nullptr;
  }
  std::shared_ptr<AviFileReader> reader = AviFileReader::open(path, error);
  if (!reader) return nullptr;
  return openContainerSource(std::move(reader), path, error, std::move(cancelled));
}

std::shared_ptr<const ContainerSource> openContainerSource(std::shared_ptr<const AviFileReader> reader,
                                                           const char* path, HRESULT& error,
                                                           std::function<bool()> cancelled) {
  error = AVIERR_OK;
  // `cancelled` is this call's own parameter, so it outlives the context declared here, as the
  // interrupt callback requires.
  FormatContextPtr context = openDemuxer(reader, path, &cancelled, error);
  if (!context) return nullptr;
  const int number = firstVideoStream(*context);
  if (number < 0) {
    error = AVIERR_NODATA;
    return nullptr;
  }
  const AVStream& stream = *context->streams[number];
  auto source = std::make_shared<ContainerSource>();
  source->path = path;
  source->reader = std::move(reader);
  source->streamNumber = number;
  source->streamCount = static_cast<int>(context->nb_streams);
  source->codec.reset(avcodec_parameters_alloc());
  // Copied because the stream's own parameters are freed with the context when this function
  // returns.
  if (!source->codec || avcodec_parameters_copy(source->codec.get(), stream.codecpar) < 0) {
    error = AVIERR_MEMORY;
    return nullptr;
  }
  source->timeBase = stream.time_base;
  source->rate = statedRate(stream);
  source->upright = uprightFor(streamDisplayMatrix(stream));
  // A quarter turn exchanges the sides: 1920 x 1080 as coded becomes 1080 x 1920 upright.
  source->width = source->upright.swap ? stream.codecpar->height : stream.codecpar->width;
  source->height = source->upright.swap ? stream.codecpar->width : stream.codecpar->height;
  // A pixel turned a quarter shows its height as its width.
  const AVRational aspect = av_guess_sample_aspect_ratio(context.get(), context->streams[number], nullptr);
  source->sampleAspect = source->upright.swap ? AVRational{aspect.den, aspect.num} : aspect;
  source->formatName = context->iformat->name;
  readOnly(*context, number);
  std::optional<ContainerIndex> index = scanContainerPackets(*context, number, source->rate, cancelled);
  if (!index) {
    // A scan without a result may have been stopped or have failed, so `cancelled` is asked again
    // to tell which.
    error = cancelled && cancelled() ? AVIERR_USERABORT : AVIERR_FILEREAD;
    return nullptr;
  }
  source->index = std::move(*index);
  // Without times, a codec that reorders shows its pictures in an order only decoding tells.
  if (!source->index.timed && codecMayReorder(source->codec->codec_id)) {
    // A fresh demuxer starts from the file's beginning, whereas the scan has already read from the
    // first one.
    FormatContextPtr demuxer = openContainerDemuxer(*source);
    std::optional<std::vector<int>> shown;
    if (demuxer) shown = decodedOrder(*demuxer, source->streamNumber, *source->codec, source->index);
    if (!shown || shown->empty()) {
      error = AVIERR_FILEREAD;
      return nullptr;
    }
    source->index.showInOrder(std::move(*shown), source->timeBase, source->rate);
  }
  return source;
}

FormatContextPtr openContainerDemuxer(const ContainerSource& source) {
  HRESULT error = AVIERR_OK;
  // No interrupt callback is given, since this context goes to the caller and could outlive a
  // cancelling function.
  FormatContextPtr context = openDemuxer(source.reader, source.path, nullptr, error);
  // The file is parsed anew, so the stream number is checked against this context before it is
  // relied on.
  if (!context || source.streamNumber >= static_cast<int>(context->nb_streams)) return nullptr;
  readOnly(*context, source.streamNumber);
  return context;
}
