#include "source/avi/AviSource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "source/avi/AviDemuxerHeaders.h"
#include "source/avi/AviLegacyIndex.h"
#include "source/avi/AviMoviScan.h"
#include "source/avi/AviPictureTypes.h"
#include "source/avi/AviRawDib.h"
#include "source/decode/ReaderInput.h"

namespace {

// Enough bytes to reach the first picture header past any sequence headers.
constexpr std::size_t kPictureHeaderBytes = 1024;

FormatContextPtr openDemuxer(const char* path, const std::shared_ptr<AviFileReader>& reader) {
  // The name may say .avi while the content is something else: only the AVI demuxer is allowed.
  const AVInputFormat* aviFormat = av_find_input_format("avi");
  if (aviFormat == nullptr) return nullptr;
  // libavformat reads the file too (a large index, for one): it stops as well once the reader is cancelled.
  const auto stops = [](void* file) { return static_cast<const AviFileReader*>(file)->cancelled() ? 1 : 0; };
  const AVIOInterruptCB interrupt{stops, reader.get()};
  int result = 0;
  return openReaderInput(reader, path, aviFormat, interrupt, result);
}

// libavformat makes no stream of a 'pads' list or of a list without a stream header, so the
// streams after one carry ids one lower than their numbers in the file.
int demuxerStreamId(const AviRiffLayout& layout, int streamNumber) {
  constexpr FOURCC kPadding = makeFourCC('p', 'a', 'd', 's');
  const auto begin = layout.streams.begin();
  const auto skipped = std::count_if(begin, begin + streamNumber, [](const AviStreamHeader& stream) {
    return stream.type == kPadding || stream.type == 0;
  });
  return streamNumber - static_cast<int>(skipped);
}

AVStream* findDemuxerStream(AVFormatContext& context, int id) {
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    if (context.streams[i]->id == id) return context.streams[i];
  }
  if (static_cast<unsigned>(id) < context.nb_streams) return context.streams[id];
  return nullptr;
}

void takeIndexEntries(AVStream& stream, AviVideoTrack& track) {
  const int count = avformat_index_get_entries_count(&stream);
  track.entries.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(&stream, i);
    if (entry == nullptr || entry->size <= 0) continue;
    const bool key = (entry->flags & AVINDEX_KEYFRAME) != 0;
    track.entries.push_back(AviFrameEntry{entry->timestamp, entry->pos, static_cast<std::uint32_t>(entry->size), key});
    track.keysFromIndex = track.keysFromIndex || key;
  }
}

// An AVIPALCHANGE record: first entry, entry count (0 for 256), flags, then PALETTEENTRY values
// (red, green, blue, flags). Nothing when the chunk cannot be read or holds no whole entry.
std::optional<AviPaletteChange> readPaletteChange(const AviFileReader& reader, const AviChunkRef& chunk,
                                                  std::int64_t position) {
  std::uint8_t record[4 + 256 * 4];
  if (chunk.size < 8) return std::nullopt;
  const std::size_t size = std::min<std::size_t>(chunk.size, sizeof record);
  if (!reader.readAt(chunk.headerOffset + 8, record, size)) return std::nullopt;
  AviPaletteChange change;
  change.position = position;
  change.first = record[0];
  const int count = std::min({record[1] == 0 ? 256 : static_cast<int>(record[1]), 256 - change.first,
                              static_cast<int>((size - 4) / 4)});
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* entry = record + 4 + 4 * i;
    change.colours.push_back(0xFF000000u | (static_cast<std::uint32_t>(entry[0]) << 16) |
                             (static_cast<std::uint32_t>(entry[1]) << 8) | entry[2]);
  }
  if (change.colours.empty()) return std::nullopt;
  return change;
}

// Positions count every chunk of the stream, empty and lost ones included; only non-empty ones
// are entries. A palette change takes no position: it holds from the next chunk on.
void takeChunks(const AviFileReader& reader, const std::vector<AviChunkRef>& chunks, const AviStreamHeader& header,
                AviVideoTrack& track) {
  track.entries.reserve(chunks.size());
  std::int64_t position = header.start;
  for (const AviChunkRef& chunk : chunks) {
    if (chunk.kind == AviChunkKind::paletteChange) {
      if (header.formatBitCount > 0 && header.formatBitCount <= 8) {
        if (std::optional<AviPaletteChange> change = readPaletteChange(reader, chunk, position)) {
          track.paletteChanges.push_back(std::move(*change));
        }
      }
      continue;
    }
    const bool lost = chunk.kind == AviChunkKind::lost;
    if (chunk.size > 0 || lost) {
      track.entries.push_back(AviFrameEntry{position, chunk.headerOffset, chunk.size, chunk.key, lost});
    }
    track.keysFromIndex = track.keysFromIndex || chunk.key;
    ++position;
  }
  track.deliverableEnd = position;
}

// Without an index, a glance at each picture header finds likely keyframes, so a first long jump
// need not decode from the start; the decoder confirms each before relying on it.
void markIntraPictures(const AviFileReader& reader, AviVideoTrack& track) {
  const AVCodecID codec = track.codec->codec_id;
  if (!canSpotBPictures(codec)) return;
  std::uint8_t head[kPictureHeaderBytes];
  for (AviFrameEntry& entry : track.entries) {
    if (entry.lost) continue;
    const std::size_t count = std::min<std::size_t>(entry.size, sizeof head);
    if (reader.readAt(entry.headerOffset + 8, head, count)) entry.key = isIntraPicture(codec, head, count);
  }
}

bool hasOpenDmlIndex(const AviRiffLayout& layout) {
  return std::any_of(layout.streams.begin(), layout.streams.end(),
                     [](const AviStreamHeader& stream) { return stream.hasSuperIndex; });
}

// OpenDML files are indexed by libavformat; 'idx1' by us; files without either are walked, with
// keys learned while decoding.
void findFrames(const AviSource& source, AVStream& stream, AviVideoTrack& track) {
  const AviStreamHeader& header = source.layout.streams[static_cast<std::size_t>(track.streamNumber)];
  if (hasOpenDmlIndex(source.layout)) {
    takeIndexEntries(stream, track);
    if (!track.entries.empty()) {
      track.deliverableEnd = std::min<std::int64_t>(static_cast<std::int64_t>(header.start) + header.length,
                                                    track.entries.back().position + 1);
      return;
    }
  }
  if (std::optional<std::vector<AviChunkRef>> indexed =
          readLegacyIndex(*source.reader, source.layout, track.streamNumber)) {
    takeChunks(*source.reader, *indexed, header, track);
    return;
  }
  track.keysFromIndex = false;
  const std::vector<AviChunkRef> chunks = scanMoviChunks(*source.reader, source.layout, track.streamNumber);
  // A walk cut short by a cancel leaves an open that is given up: nothing more to look at.
  if (source.reader->cancelled()) return;
  takeChunks(*source.reader, chunks, header, track);
  markIntraPictures(*source.reader, track);
}

std::shared_ptr<const AviVideoTrack> makeVideoTrack(const AviSource& source, AVFormatContext& demuxer,
                                                    int streamNumber) {
  const AviStreamHeader& header = source.layout.streams[static_cast<std::size_t>(streamNumber)];
  if (header.type != streamtypeVIDEO) return nullptr;
  AVStream* stream = findDemuxerStream(demuxer, demuxerStreamId(source.layout, streamNumber));
  if (stream == nullptr || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return nullptr;
  auto track = std::make_shared<AviVideoTrack>();
  track->streamNumber = streamNumber;
  track->codec.reset(avcodec_parameters_alloc());
  if (!track->codec || avcodec_parameters_copy(track->codec.get(), stream->codecpar) < 0) return nullptr;
  if (!describeRawDib(header, *track->codec)) return nullptr;
  // The video properties header gives the pixels' shape to the stream, not to its codec.
  if (track->codec->sample_aspect_ratio.num <= 0) track->codec->sample_aspect_ratio = stream->sample_aspect_ratio;
  findFrames(source, *stream, *track);
  return track;
}

}  // namespace

std::shared_ptr<const AviSource> openAviSource(const char* path, HRESULT& error, std::function<bool()> cancelled) {
  std::shared_ptr<AviFileReader> reader = AviFileReader::open(path, error, std::move(cancelled));
  if (!reader) return nullptr;
  return openAviSource(std::move(reader), path, error);
}

bool startsAsAvi(const AviFileReader& reader) {
  unsigned char head[12] = {};
  return reader.readAt(0, head, sizeof head) && std::memcmp(head, "RIFF", 4) == 0 &&
         std::memcmp(head + 8, "AVI ", 4) == 0;
}

std::shared_ptr<const AviSource> openAviSource(std::shared_ptr<AviFileReader> reader, const char* path,
                                               HRESULT& error) {
  auto source = std::make_shared<AviSource>();
  source->reader = std::move(reader);
  // A cancelled reader fails every read: whatever failed after that failed for the cancel.
  const auto abandoned = [&] {
    if (!source->reader->cancelled()) return false;
    error = AVIERR_USERABORT;
    return true;
  };
  std::optional<AviRiffLayout> layout = readAviRiffLayout(*source->reader, error);
  if (abandoned() || !layout) return nullptr;
  source->layout = std::move(*layout);
  FormatContextPtr demuxer = demuxerHeadersFitFile(*source->reader) ? openDemuxer(path, source->reader) : nullptr;
  if (abandoned()) return nullptr;
  if (!demuxer) {
    error = AVIERR_BADFORMAT;
    return nullptr;
  }
  source->videoTracks.resize(source->layout.streams.size());
  for (std::size_t i = 0; i < source->layout.streams.size(); ++i) {
    source->videoTracks[i] = makeVideoTrack(*source, *demuxer, static_cast<int>(i));
  }
  if (abandoned()) return nullptr;
  error = AVIERR_OK;
  return source;
}

RECT aviFrameRect(const AviStreamHeader& header, const AviVideoTrack* track) {
  const RECT& rect = header.frame;
  if (rect.right > rect.left && rect.bottom > rect.top) return rect;
  std::int32_t width = header.formatWidth;
  std::int32_t height = header.formatHeight == INT32_MIN ? 0 : std::abs(header.formatHeight);
  if ((width <= 0 || height <= 0) && track != nullptr && track->codec) {
    width = track->codec->width;
    height = track->codec->height;
  }
  return RECT{0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
}
