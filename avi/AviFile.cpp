// The AVI file library's file, stream and frame operations: over AviSource and AviFrameDecoder for
// AVI files, over ContainerSource and ContainerFrameDecoder for files libavformat reads.

#include "avi/mAVIDecs.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "avi/AviFrameDecoder.h"
#include "avi/AviHandleRegistry.h"
#include "avi/AviKeyFrames.h"
#include "avi/AviSource.h"
#include "avi/ContainerFrameDecoder.h"
#include "avi/ContainerSource.h"
#include "avi/ContainerSourceCache.h"
#include "avi/ContainerStreamInfo.h"

namespace {

// A file of either kind: read by the library's own AVI reader, or through libavformat.
struct FileObject {
  std::shared_ptr<const AviSource> source;
  std::shared_ptr<const ContainerSource> container;
};

struct AviStreamObject {
  std::shared_ptr<const AviSource> source;
  int streamNumber;
  // Set instead of `source` for a file libavformat reads; its one stream is its video.
  std::shared_ptr<const ContainerSource> container;
  const AviStreamHeader& header() const { return source->layout.streams[static_cast<std::size_t>(streamNumber)]; }
};

struct GetFrameObject {
  std::unique_ptr<AviFrameDecoder> avi;
  std::unique_ptr<ContainerFrameDecoder> container;
  void* frameAt(std::int32_t position) { return avi ? avi->frameAt(position) : container->frameAt(position); }
};

// Open modes that would write; the library only reads.
constexpr std::uint32_t kWriteModes = 0x0001 | 0x0002 | 0x1000;

AviHandleRegistry<const FileObject>& files() {
  static AviHandleRegistry<const FileObject> registry(1);
  return registry;
}
AviHandleRegistry<AviStreamObject>& streams() {
  static AviHandleRegistry<AviStreamObject> registry(2);
  return registry;
}
AviHandleRegistry<GetFrameObject>& decoders() {
  static AviHandleRegistry<GetFrameObject> registry(3);
  return registry;
}

void copyName(const std::string& name, char (&field)[64]) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name.data(), std::min(name.size(), sizeof field - 1));
}

const AviStreamHeader* firstVideoHeader(const AviSource& source) {
  for (const AviStreamHeader& header : source.layout.streams) {
    if (header.type == streamtypeVIDEO) return &header;
  }
  return nullptr;
}

// Whether the file begins as a RIFF AVI file does; false when it cannot be read.
bool startsAsAvi(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  unsigned char head[12] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  return got == sizeof head && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0;
}

PAVIFILE addFile(FileObject object) {
  return reinterpret_cast<PAVIFILE>(files().add(std::make_shared<const FileObject>(std::move(object))));
}

}  // namespace

HRESULT AVIFileOpenAnyContainer(PAVIFILE* ppfile, const char* szFile, std::uint32_t uMode) {
  if (ppfile == nullptr) return AVIERR_BADPARAM;
  *ppfile = nullptr;
  if (szFile == nullptr || (uMode & kWriteModes) != 0) return AVIERR_BADPARAM;
  if (startsAsAvi(szFile)) return AVIFileOpenCancellable(ppfile, szFile, uMode, {});
  HRESULT error = AVIERR_OK;
  std::shared_ptr<const ContainerSource> container = openCachedContainerSource(szFile, error);
  if (!container) return error;
  *ppfile = addFile(FileObject{nullptr, std::move(container)});
  return AVIERR_OK;
}

HRESULT AVIFileOpen(PAVIFILE* ppfile, const char* szFile, std::uint32_t uMode, const void* /*lpHandler*/) {
  return AVIFileOpenCancellable(ppfile, szFile, uMode, {});
}

HRESULT AVIFileOpenCancellable(PAVIFILE* ppfile, const char* szFile, std::uint32_t uMode, std::function<bool()> cancelled) {
  if (ppfile == nullptr) return AVIERR_BADPARAM;
  *ppfile = nullptr;
  if (szFile == nullptr || (uMode & kWriteModes) != 0) return AVIERR_BADPARAM;
  HRESULT error = AVIERR_OK;
  std::shared_ptr<const AviSource> source = openAviSource(szFile, error, std::move(cancelled));
  if (!source) return error;
  *ppfile = addFile(FileObject{std::move(source), nullptr});
  return AVIERR_OK;
}

HRESULT AVIFileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, FOURCC fccType, std::int32_t lParam) {
  if (ppavi == nullptr) return AVIERR_BADPARAM;
  *ppavi = nullptr;
  std::shared_ptr<const FileObject> file = files().find(pfile);
  if (!file) return AVIERR_BADHANDLE;
  if (lParam < 0) return AVIERR_NODATA;
  if (file->container) {
    if (lParam != 0 || (fccType != 0 && fccType != streamtypeVIDEO)) return AVIERR_NODATA;
    auto stream = std::make_shared<AviStreamObject>(AviStreamObject{nullptr, 0, file->container});
    *ppavi = reinterpret_cast<PAVISTREAM>(streams().add(std::move(stream)));
    return AVIERR_OK;
  }
  const std::shared_ptr<const AviSource>& source = file->source;
  std::int32_t seen = 0;
  for (std::size_t i = 0; i < source->layout.streams.size(); ++i) {
    if (fccType != 0 && source->layout.streams[i].type != fccType) continue;
    if (seen++ != lParam) continue;
    auto stream = std::make_shared<AviStreamObject>(AviStreamObject{source, static_cast<int>(i), nullptr});
    *ppavi = reinterpret_cast<PAVISTREAM>(streams().add(std::move(stream)));
    return AVIERR_OK;
  }
  return AVIERR_NODATA;
}

std::int32_t AVIStreamStart(PAVISTREAM pavi) {
  std::shared_ptr<AviStreamObject> stream = streams().find(pavi);
  if (stream && stream->container) return 0;
  if (!stream || stream->header().start > static_cast<std::uint32_t>(INT32_MAX)) return -1;
  return static_cast<std::int32_t>(stream->header().start);
}

std::int32_t AVIStreamLength(PAVISTREAM pavi) {
  std::shared_ptr<AviStreamObject> stream = streams().find(pavi);
  if (stream && stream->container) return static_cast<std::int32_t>(stream->container->index.packetOfPosition.size());
  if (!stream || stream->header().start > static_cast<std::uint32_t>(INT32_MAX)) return -1;
  // Positions are 32-bit signed: a length running past that range is cut where positions end.
  const std::uint32_t room = static_cast<std::uint32_t>(INT32_MAX) - stream->header().start;
  return static_cast<std::int32_t>(std::min(stream->header().length, room));
}

HRESULT AVIFileInfo(PAVIFILE pfile, AVIFILEINFOA* pfi, std::int32_t lSize) {
  std::shared_ptr<const FileObject> file = files().find(pfile);
  if (!file) return AVIERR_BADHANDLE;
  if (pfi == nullptr) return AVIERR_BADPARAM;
  if (lSize != static_cast<std::int32_t>(sizeof(AVIFILEINFOA))) return AVIERR_BADSIZE;
  if (file->container) {
    *pfi = containerFileInfo(*file->container);
    return AVIERR_OK;
  }
  const std::shared_ptr<const AviSource>& source = file->source;
  AVIFILEINFOA info{};
  const AviMainHeader& main = source->layout.main;
  info.dwMaxBytesPerSec = main.maxBytesPerSec;
  info.dwFlags = main.flags;
  info.dwCaps = 0x1;  // can read
  info.dwStreams = static_cast<std::uint32_t>(source->layout.streams.size());
  info.dwSuggestedBufferSize = main.suggestedBufferSize;
  info.dwWidth = main.width;
  info.dwHeight = main.height;
  if (const AviStreamHeader* video = firstVideoHeader(*source)) {
    info.dwScale = video->scale;
    info.dwRate = video->rate;
    info.dwLength = video->length;
  }
  copyName("AVI File", info.szFileType);
  *pfi = info;
  return AVIERR_OK;
}

HRESULT AVIStreamInfo(PAVISTREAM pavi, AVISTREAMINFOA* psi, std::int32_t lSize) {
  std::shared_ptr<AviStreamObject> stream = streams().find(pavi);
  if (!stream) return AVIERR_BADHANDLE;
  if (psi == nullptr) return AVIERR_BADPARAM;
  if (lSize != static_cast<std::int32_t>(sizeof(AVISTREAMINFOA))) return AVIERR_BADSIZE;
  if (stream->container) {
    *psi = containerStreamInfo(*stream->container);
    return AVIERR_OK;
  }
  const AviStreamHeader& header = stream->header();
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
  const AviVideoTrack* track = stream->source->videoTracks[static_cast<std::size_t>(stream->streamNumber)].get();
  info.rcFrame = header.type == streamtypeVIDEO ? aviFrameRect(header, track) : header.frame;
  copyName(header.name, info.szName);
  *psi = info;
  return AVIERR_OK;
}

HRESULT AVIStreamSampleAspect(PAVISTREAM pavi, std::int32_t* pNum, std::int32_t* pDen) {
  std::shared_ptr<AviStreamObject> stream = streams().find(pavi);
  if (!stream) return AVIERR_BADHANDLE;
  if (pNum == nullptr || pDen == nullptr) return AVIERR_BADPARAM;
  AVRational aspect{0, 1};
  if (stream->container) {
    aspect = stream->container->sampleAspect;
  } else {
    const std::size_t number = static_cast<std::size_t>(stream->streamNumber);
    const AviVideoTrack* track =
        number < stream->source->videoTracks.size() ? stream->source->videoTracks[number].get() : nullptr;
    if (track == nullptr) return AVIERR_NODATA;
    aspect = track->codec->sample_aspect_ratio;
  }
  if (aspect.num <= 0 || aspect.den <= 0) aspect = AVRational{1, 1};
  av_reduce(&aspect.num, &aspect.den, aspect.num, aspect.den, INT32_MAX);
  *pNum = aspect.num;
  *pDen = aspect.den;
  return AVIERR_OK;
}

namespace {

PGETFRAME openGetFrame(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted, bool ownThreads) {
  std::shared_ptr<AviStreamObject> stream = streams().find(pavi);
  if (!stream) return nullptr;
  auto decoder = std::make_shared<GetFrameObject>();
  if (stream->container) {
    decoder->container = ContainerFrameDecoder::open(
        stream->container, lpbiWanted, ownThreads ? ContainerFrameDecoder::Threads::own : ContainerFrameDecoder::Threads::caller);
  } else {
    decoder->avi = AviFrameDecoder::open(stream->source, stream->streamNumber, lpbiWanted,
                                         ownThreads ? AviFrameDecoder::Threads::own : AviFrameDecoder::Threads::caller);
  }
  if (!decoder->avi && !decoder->container) return nullptr;
  return reinterpret_cast<PGETFRAME>(decoders().add(std::move(decoder)));
}

}  // namespace

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted) {
  return openGetFrame(pavi, lpbiWanted, true);
}

PGETFRAME AVIStreamGetFrameOpenOnOneThread(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted) {
  return openGetFrame(pavi, lpbiWanted, false);
}

std::int32_t AVIStreamFindSample(PAVISTREAM pavi, std::int32_t lPos, std::int32_t lFlags) {
  std::shared_ptr<AviStreamObject> stream = streams().find(pavi);
  if (stream && stream->container) return containerFindSample(*stream->container, lPos, lFlags);
  if (!stream || (lFlags & FIND_KEY) == 0) return -1;
  const std::size_t number = static_cast<std::size_t>(stream->streamNumber);
  if (number >= stream->source->videoTracks.size() || !stream->source->videoTracks[number]) return -1;
  const std::vector<AviFrameEntry>& entries = stream->source->videoTracks[number]->entries;
  const auto byPosition = [](const AviFrameEntry& entry, std::int64_t position) { return entry.position < position; };
  const AviKeyFrames keys(*stream->source, *stream->source->videoTracks[number]);
  if ((lFlags & FIND_NEXT) != 0) {
    const auto key = std::find_if(std::lower_bound(entries.begin(), entries.end(), std::int64_t{lPos}, byPosition),
                                  entries.end(), [&](const AviFrameEntry& entry) { return keys.isKey(entry); });
    return key == entries.end() || key->position > INT32_MAX ? -1 : static_cast<std::int32_t>(key->position);
  }
  if ((lFlags & FIND_PREV) != 0) {
    // Entries from lPos + 1 on lie after it; an empty chunk at lPos repeats the entry before.
    auto end = std::lower_bound(entries.begin(), entries.end(), std::int64_t{lPos} + 1, byPosition);
    while (end != entries.begin()) {
      --end;
      if (keys.isKey(*end)) return static_cast<std::int32_t>(end->position);
    }
  }
  return -1;
}

std::int32_t AVIStreamFindKeyPicture(PAVISTREAM pavi, std::int32_t lPos, std::int32_t lFlags) {
  std::shared_ptr<AviStreamObject> stream = streams().find(pavi);
  // A container's positions are already in display order.
  if (stream && stream->container) return containerFindSample(*stream->container, lPos, lFlags);
  if (!stream) return -1;
  const std::size_t number = static_cast<std::size_t>(stream->streamNumber);
  if (number >= stream->source->videoTracks.size() || !stream->source->videoTracks[number]) return -1;
  return aviFindKeyPicture(stream->source, stream->source->videoTracks[number], lPos, lFlags);
}

std::int64_t AVIStreamPositionTime(PAVISTREAM pavi, std::int32_t lPos) {
  std::shared_ptr<AviStreamObject> stream = streams().find(pavi);
  if (!stream || !stream->container) return -1;
  return containerPositionTime(*stream->container, lPos);
}

void* AVIStreamGetFrame(PGETFRAME pg, std::int32_t lPos) {
  std::shared_ptr<GetFrameObject> decoder = decoders().find(pg);
  if (!decoder) return nullptr;
  return decoder->frameAt(lPos);
}

HRESULT AVIStreamGetFrameClose(PGETFRAME pg) { return decoders().remove(pg) ? AVIERR_OK : AVIERR_BADHANDLE; }

std::uint32_t AVIStreamRelease(PAVISTREAM pavi) {
  streams().remove(pavi);
  return 0;
}

std::uint32_t AVIFileRelease(PAVIFILE pfile) {
  files().remove(pfile);
  return 0;
}
