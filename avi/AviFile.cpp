// The AVI file library's file, stream and frame operations: a thin table over one frame source
// per file (FrameSource), our own reader's for AVI files, libavformat's for every other container.

#include "avi/mAVIDecs.h"

#include <climits>
#include <utility>

#include "avi/AviHandleRegistry.h"
#include "source/FrameSource.h"
#include "source/avi/AviFrameSource.h"
#include "source/avi/AviSource.h"
#include "source/container/ContainerFrameSource.h"
#include "source/container/ContainerSource.h"
#include "source/decode/AviFileReader.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace {

// A stream is its file's source plus a number within it. The shared pointer keeps the source
// alive, so a stream stays usable after its file handle is released.
struct AviStreamObject {
  std::shared_ptr<const FrameSource> source;
  int number;
};

// Open modes that would write; the library only reads.
constexpr std::uint32_t kWriteModes = 0x0001 | 0x0002 | 0x1000;

// The registry is a function-local static, built on first use, so it does not depend on the order
// in which other statics are initialised. Files, streams and decoders each have a registry of
// their own, made with a different number.
AviHandleRegistry<const FrameSource>& files() {
  static AviHandleRegistry<const FrameSource> registry(1);
  return registry;
}
AviHandleRegistry<const AviStreamObject>& streams() {
  static AviHandleRegistry<const AviStreamObject> registry(2);
  return registry;
}
AviHandleRegistry<FrameDecoder>& decoders() {
  static AviHandleRegistry<FrameDecoder> registry(3);
  return registry;
}

// The registry's value is only cast to the handle type. Nothing here dereferences it; later calls
// pass it to find() to get the object back.
PAVIFILE addFile(std::shared_ptr<const FrameSource> source) {
  return reinterpret_cast<PAVIFILE>(files().add(std::move(source)));
}

// Returns a result code so that both open functions can store the handle and return success in one
// expression.
HRESULT addAviFile(PAVIFILE* ppfile, std::shared_ptr<const AviSource> source) {
  *ppfile = addFile(std::make_shared<const AviFrameSource>(std::move(source)));
  return AVIERR_OK;
}

}  // namespace

// Opens an AVI file with our own reader and any other container through libavformat, choosing by
// the file's content and not by its name. `detail` may be null.
HRESULT AVIFileOpenAnyContainer(PAVIFILE* ppfile, const char* szFile, std::uint32_t uMode, AviOpenDetail* detail) {
  AviOpenDetail ignored;
  AviOpenDetail& told = detail != nullptr ? *detail : ignored;
  // Reset before the first check, so that even a bad-parameter return leaves no values from an
  // earlier call.
  told = AviOpenDetail{};
  if (ppfile == nullptr) return AVIERR_BADPARAM;
  *ppfile = nullptr;
  // A mode with any write bit is refused, whatever else it holds: 0x20 passes, 0x22 does not.
  if (szFile == nullptr || (uMode & kWriteModes) != 0) return AVIERR_BADPARAM;
  HRESULT error = AVIERR_OK;
  // Opened once: the same descriptor tells its kind, is scanned and feeds every decoder.
  std::shared_ptr<AviFileReader> reader = AviFileReader::open(szFile, error, {}, &told.systemError);
  if (!reader) return error;
  // Recorded before parsing, so the caller learns the kind even when the open then fails.
  told.startsAsAvi = startsAsAvi(*reader);
  if (told.startsAsAvi) {
    // The reader is moved away here, so an AVI file that fails to parse returns its error and is
    // not tried again as another container.
    std::shared_ptr<const AviSource> source = openAviSource(std::move(reader), szFile, error);
    return source ? addAviFile(ppfile, std::move(source)) : error;
  }
  std::shared_ptr<const ContainerSource> container = openContainerSource(std::move(reader), szFile, error);
  if (!container) return error;
  *ppfile = addFile(std::make_shared<const ContainerFrameSource>(std::move(container)));
  return AVIERR_OK;
}

// An unknown handle is silently ignored.
void AVIFileParkDescriptor(PAVIFILE pfile) {
  if (std::shared_ptr<const FrameSource> file = files().find(pfile)) file->parkDescriptor();
}

// Accepts AVI files only, with an empty cancel function; the handler argument is unused.
HRESULT AVIFileOpen(PAVIFILE* ppfile, const char* szFile, std::uint32_t uMode, const void* /*lpHandler*/) {
  return AVIFileOpenCancellable(ppfile, szFile, uMode, {});
}

// The handle is cleared before the other checks, so a caller may hand it to an owner before
// looking at the result, as Principal::openFirstVideoStream does.
HRESULT AVIFileOpenCancellable(PAVIFILE* ppfile, const char* szFile, std::uint32_t uMode,
                               std::function<bool()> cancelled) {
  if (ppfile == nullptr) return AVIERR_BADPARAM;
  *ppfile = nullptr;
  if (szFile == nullptr || (uMode & kWriteModes) != 0) return AVIERR_BADPARAM;
  HRESULT error = AVIERR_OK;
  std::shared_ptr<const AviSource> source = openAviSource(szFile, error, std::move(cancelled));
  return source ? addAviFile(ppfile, std::move(source)) : error;
}

// Finds a stream by type and index. A negative index and a type with no such stream both give
// AVIERR_NODATA, while an unknown file handle gives AVIERR_BADHANDLE.
HRESULT AVIFileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, FOURCC fccType, std::int32_t lParam) {
  if (ppavi == nullptr) return AVIERR_BADPARAM;
  *ppavi = nullptr;
  std::shared_ptr<const FrameSource> file = files().find(pfile);
  if (!file) return AVIERR_BADHANDLE;
  if (lParam < 0) return AVIERR_NODATA;
  const int number = file->findStream(fccType, lParam);
  if (number < 0) return AVIERR_NODATA;
  // The number from findStream is kept, not lParam, because the later calls on the source take
  // that number.
  auto stream = std::make_shared<const AviStreamObject>(AviStreamObject{std::move(file), number});
  *ppavi = reinterpret_cast<PAVISTREAM>(streams().add(std::move(stream)));
  return AVIERR_OK;
}

// An unknown handle gives -1, the value Principal::readStartAndLength tests for.
std::int32_t AVIStreamStart(PAVISTREAM pavi) {
  std::shared_ptr<const AviStreamObject> stream = streams().find(pavi);
  return stream ? stream->source->start(stream->number) : -1;
}

std::int32_t AVIStreamLength(PAVISTREAM pavi) {
  std::shared_ptr<const AviStreamObject> stream = streams().find(pavi);
  return stream ? stream->source->length(stream->number) : -1;
}

// The handle is checked first, then the pointer, then the size. The size must match exactly, so a
// caller built with another layout of the structure is refused before anything is written.
HRESULT AVIFileInfo(PAVIFILE pfile, AVIFILEINFOA* pfi, std::int32_t lSize) {
  std::shared_ptr<const FrameSource> file = files().find(pfile);
  if (!file) return AVIERR_BADHANDLE;
  if (pfi == nullptr) return AVIERR_BADPARAM;
  if (lSize != static_cast<std::int32_t>(sizeof(AVIFILEINFOA))) return AVIERR_BADSIZE;
  *pfi = file->fileInfo();
  return AVIERR_OK;
}

HRESULT AVIStreamInfo(PAVISTREAM pavi, AVISTREAMINFOA* psi, std::int32_t lSize) {
  std::shared_ptr<const AviStreamObject> stream = streams().find(pavi);
  if (!stream) return AVIERR_BADHANDLE;
  if (psi == nullptr) return AVIERR_BADPARAM;
  if (lSize != static_cast<std::int32_t>(sizeof(AVISTREAMINFOA))) return AVIERR_BADSIZE;
  *psi = stream->source->streamInfo(stream->number);
  return AVIERR_OK;
}

// Gives the shape of a pixel as a reduced fraction, so 128:96 comes out as 4:3. A source that
// states no shape gives AVIERR_NODATA and leaves the outputs untouched.
HRESULT AVIStreamSampleAspect(PAVISTREAM pavi, std::int32_t* pNum, std::int32_t* pDen) {
  std::shared_ptr<const AviStreamObject> stream = streams().find(pavi);
  if (!stream) return AVIERR_BADHANDLE;
  if (pNum == nullptr || pDen == nullptr) return AVIERR_BADPARAM;
  const std::optional<PixelShape> shape = stream->source->pixelShape(stream->number);
  if (!shape) return AVIERR_NODATA;
  AVRational aspect{shape->num, shape->den};
  // A shape with a zero or negative part counts as square pixels, which also keeps av_reduce from
  // being given a zero denominator.
  if (aspect.num <= 0 || aspect.den <= 0) aspect = AVRational{1, 1};
  av_reduce(&aspect.num, &aspect.den, aspect.num, aspect.den, INT32_MAX);
  *pNum = aspect.num;
  *pDen = aspect.den;
  return AVIERR_OK;
}

namespace {

// Shared by the two public openers, which differ only in the thread choice they pass. Null means
// either an unknown stream or a decoder that could not be opened; the caller cannot tell which.
PGETFRAME openGetFrame(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted, DecoderThreads threads) {
  std::shared_ptr<const AviStreamObject> stream = streams().find(pavi);
  if (!stream) return nullptr;
  std::shared_ptr<FrameDecoder> decoder = stream->source->openDecoder(stream->number, lpbiWanted, threads);
  if (!decoder) return nullptr;
  return reinterpret_cast<PGETFRAME>(decoders().add(std::move(decoder)));
}

}  // namespace

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted) {
  return openGetFrame(pavi, lpbiWanted, DecoderThreads::own);
}

PGETFRAME AVIStreamGetFrameOpenOnOneThread(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted) {
  return openGetFrame(pavi, lpbiWanted, DecoderThreads::caller);
}

std::int32_t AVIStreamFindSample(PAVISTREAM pavi, std::int32_t lPos, std::int32_t lFlags) {
  std::shared_ptr<const AviStreamObject> stream = streams().find(pavi);
  return stream ? stream->source->findKey(stream->number, lPos, lFlags) : -1;
}

// Takes the same arguments as AVIStreamFindSample but asks the source for a key picture instead of
// a key.
std::int32_t AVIStreamFindKeyPicture(PAVISTREAM pavi, std::int32_t lPos, std::int32_t lFlags) {
  std::shared_ptr<const AviStreamObject> stream = streams().find(pavi);
  return stream ? stream->source->findKeyPicture(stream->number, lPos, lFlags) : -1;
}

std::int64_t AVIStreamPositionTime(PAVISTREAM pavi, std::int32_t lPos) {
  std::shared_ptr<const AviStreamObject> stream = streams().find(pavi);
  return stream ? stream->source->positionTime(stream->number, lPos) : -1;
}

// The local shared pointer keeps the decoder alive for the length of the call, even if its handle
// is closed meanwhile. The picture belongs to the decoder, so it must not be freed by the caller
// or used after the decoder is closed.
void* AVIStreamGetFrame(PGETFRAME pg, std::int32_t lPos) {
  std::shared_ptr<FrameDecoder> decoder = decoders().find(pg);
  if (!decoder) return nullptr;
  return decoder->frameAt(lPos);
}

// Unlike the two releases below, this one reports a handle that is unknown or already closed.
HRESULT AVIStreamGetFrameClose(PGETFRAME pg) { return decoders().remove(pg) ? AVIERR_OK : AVIERR_BADHANDLE; }

// Returns 0 whether or not the handle was known, so the result says nothing about success.
std::uint32_t AVIStreamRelease(PAVISTREAM pavi) {
  streams().remove(pavi);
  return 0;
}

// Drops only the registry's hold on the source; streams already taken from the file keep theirs.
std::uint32_t AVIFileRelease(PAVIFILE pfile) {
  files().remove(pfile);
  return 0;
}
