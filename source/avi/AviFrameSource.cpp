/*
 * Answers queries about an AVI file from the headers and entry lists held in the shared AviSource.
 * A stream number indexes both the layout's headers and the video tracks, where a null slot means
 * the stream cannot be decoded as video. File and stream information is copied from the headers,
 * while key searches walk a track's entries and may read chunks. Decoding is handed to
 * AviFrameDecoder, which shares the source.
 */
#include "source/avi/AviFrameSource.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "source/avi/AviFrameDecoder.h"
#include "source/avi/AviKeyFrames.h"
#include "source/avi/AviKeyPictures.h"

namespace {

// Copies at most 63 bytes over a zeroed field, so a longer name is cut and the result still ends
// in a zero.
void copyName(const std::string& name, char (&field)[64]) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name.data(), std::min(name.size(), sizeof field - 1));
}

// The pointer leads into the source's layout, so it must not outlive `source`; null when there is
// no video stream.
const AviStreamHeader* firstVideoHeader(const AviSource& source) {
  for (const AviStreamHeader& header : source.layout.streams) {
    if (header.type == streamtypeVIDEO) return &header;
  }
  return nullptr;
}

}  // namespace

AVIFILEINFOA AviFrameSource::fileInfo() const {
  AVIFILEINFOA info{};
  const AviMainHeader& main = source_->layout.main;
  info.dwMaxBytesPerSec = main.maxBytesPerSec;
  info.dwFlags = main.flags;
  info.dwCaps = 0x1;  // can read
  info.dwStreams = static_cast<std::uint32_t>(source_->layout.streams.size());
  info.dwSuggestedBufferSize = main.suggestedBufferSize;
  info.dwWidth = main.width;
  info.dwHeight = main.height;
  // Without a video stream, scale, rate and length stay zero from the initialiser.
  if (const AviStreamHeader* video = firstVideoHeader(*source_)) {
    info.dwScale = video->scale;
    info.dwRate = video->rate;
    info.dwLength = video->length;
  }
  copyName("AVI File", info.szFileType);
  return info;
}

// `nth` counts from 0 among the matching streams, and type 0 matches every stream. With streams
// video, audio, video, asking for the second video (nth 1) gives 2. A negative `nth` matches
// nothing.
int AviFrameSource::findStream(FOURCC type, std::int32_t nth) const {
  std::int32_t seen = 0;
  for (std::size_t i = 0; i < source_->layout.streams.size(); ++i) {
    if (type != 0 && source_->layout.streams[i].type != type) continue;
    if (seen++ == nth) return static_cast<int>(i);
  }
  return -1;
}

std::int32_t AviFrameSource::start(int stream) const {
  // The header's start is unsigned; one beyond the signed range gives -1, here and in length().
  if (header(stream).start > static_cast<std::uint32_t>(INT32_MAX)) return -1;
  return static_cast<std::int32_t>(header(stream).start);
}

std::int32_t AviFrameSource::length(int stream) const {
  if (header(stream).start > static_cast<std::uint32_t>(INT32_MAX)) return -1;
  // Positions are 32-bit signed: a length running past that range is cut where positions end.
  const std::uint32_t room = static_cast<std::uint32_t>(INT32_MAX) - header(stream).start;
  // With start 2147483640 and length 100, room is 7, so the last position is 2147483646 and start
  // plus length still fits 32 bits.
  return static_cast<std::int32_t>(std::min(header(stream).length, room));
}

AVISTREAMINFOA AviFrameSource::streamInfo(int stream) const {
  const AviStreamHeader& header = this->header(stream);
  AVISTREAMINFOA info{};
  info.fccType = header.type;
  info.fccHandler = header.handler;
  info.dwFlags = header.flags;
  info.wPriority = header.priority;
  info.wLanguage = header.language;
  info.dwScale = header.scale;
  info.dwRate = header.rate;
  info.dwStart = header.start;
  info.dwLength = header.length;
  info.dwInitialFrames = header.initialFrames;
  info.dwSuggestedBufferSize = header.suggestedBufferSize;
  info.dwQuality = header.quality;
  info.dwSampleSize = header.sampleSize;
  // Null for a video stream that cannot be decoded; aviFrameRect gets it as it is.
  const AviVideoTrack* track = source_->videoTracks[static_cast<std::size_t>(stream)].get();
  info.rcFrame = header.type == streamtypeVIDEO ? aviFrameRect(header, track) : header.frame;
  copyName(header.name, info.szName);
  return info;
}

// A negative number turns into a huge unsigned one and fails the bounds test, so it gives null
// too.
const AviVideoTrack* AviFrameSource::track(int stream) const {
  const std::size_t number = static_cast<std::size_t>(stream);
  return number < source_->videoTracks.size() ? source_->videoTracks[number].get() : nullptr;
}

std::optional<PixelShape> AviFrameSource::pixelShape(int stream) const {
  const AviVideoTrack* video = track(stream);
  if (video == nullptr) return std::nullopt;
  return PixelShape{video->codec->sample_aspect_ratio.num, video->codec->sample_aspect_ratio.den};
}

// Repeats the checks of track() because the search needs the shared pointer, not the raw one.
std::int32_t AviFrameSource::findKeyPicture(int stream, std::int32_t position, std::int32_t flags) const {
  const std::size_t number = static_cast<std::size_t>(stream);
  if (stream < 0 || number >= source_->videoTracks.size() || !source_->videoTracks[number]) return -1;
  return aviFindKeyPicture(source_, source_->videoTracks[number], position, flags);
}

std::int32_t AviFrameSource::findKey(int stream, std::int32_t position, std::int32_t flags) const {
  const AviVideoTrack* video = track(stream);
  // Without FIND_KEY nothing is searched, and FIND_NEXT wins if both directions are set.
  if ((flags & FIND_KEY) == 0 || video == nullptr) return -1;
  const std::vector<AviFrameEntry>& entries = video->entries;
  const auto byPosition = [](const AviFrameEntry& entry, std::int64_t at) { return entry.position < at; };
  const AviKeyFrames keys(*source_, *video);
  if ((flags & FIND_NEXT) != 0) {
    // The binary search relies on entries being sorted by position; from there each entry is
    // tested in turn, as isKey may have to read the file.
    const auto key = std::find_if(std::lower_bound(entries.begin(), entries.end(), std::int64_t{position}, byPosition),
                                  entries.end(), [&](const AviFrameEntry& entry) { return keys.isKey(entry); });
    return key == entries.end() || key->position > INT32_MAX ? -1 : static_cast<std::int32_t>(key->position);
  }
  if ((flags & FIND_PREV) != 0) {
    // Entries from position + 1 on lie after it; an empty chunk at the position repeats the entry before.
    auto end = std::lower_bound(entries.begin(), entries.end(), std::int64_t{position} + 1, byPosition);
    // `end` is one past the last candidate, so it is stepped back before use. The result cannot
    // exceed `position` and needs no range check, unlike the forward search.
    while (end != entries.begin()) {
      --end;
      if (keys.isKey(*end)) return static_cast<std::int32_t>(end->position);
    }
  }
  return -1;
}

// -1 stands for no time of its own, whatever the position.
std::int64_t AviFrameSource::positionTime(int /*stream*/, std::int32_t /*position*/) const { return -1; }

std::unique_ptr<FrameDecoder> AviFrameSource::openDecoder(int stream, const BITMAPINFOHEADER* wanted,
                                                          DecoderThreads threads) const {
  return AviFrameDecoder::open(source_, stream, wanted, threads);
}
