#pragma once

// The AVI file library: the operations and records the window uses to read the
// frames of an AVI file's first video stream. Implemented over FFmpeg.

#include <cstdint>
#include <functional>

using HRESULT = std::int32_t;
using FOURCC = std::uint32_t;

struct AviFileHandle;
struct AviStreamHandle;
struct AviGetFrameHandle;
using PAVIFILE = AviFileHandle*;
using PAVISTREAM = AviStreamHandle*;
using PGETFRAME = AviGetFrameHandle*;

constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT AVIERR_BADFORMAT = static_cast<HRESULT>(0x80044066u);
constexpr HRESULT AVIERR_MEMORY = static_cast<HRESULT>(0x80044067u);
constexpr HRESULT AVIERR_FILEREAD = static_cast<HRESULT>(0x8004406Du);
constexpr HRESULT AVIERR_FILEOPEN = static_cast<HRESULT>(0x80044069u);
constexpr HRESULT AVIERR_NODATA = static_cast<HRESULT>(0x80044071u);
constexpr HRESULT AVIERR_BADPARAM = static_cast<HRESULT>(0x80044072u);
constexpr HRESULT AVIERR_BADSIZE = static_cast<HRESULT>(0x80044074u);
constexpr HRESULT AVIERR_BADHANDLE = static_cast<HRESULT>(0x80044075u);
constexpr HRESULT AVIERR_USERABORT = static_cast<HRESULT>(0x800440C6u);

constexpr std::uint32_t OF_SHARE_DENY_WRITE = 0x20;
constexpr std::int32_t BI_RGB = 0;

constexpr FOURCC makeFourCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<unsigned char>(a)) |
         (static_cast<FOURCC>(static_cast<unsigned char>(b)) << 8) |
         (static_cast<FOURCC>(static_cast<unsigned char>(c)) << 16) |
         (static_cast<FOURCC>(static_cast<unsigned char>(d)) << 24);
}
constexpr FOURCC streamtypeVIDEO = makeFourCC('v', 'i', 'd', 's');
constexpr FOURCC streamtypeAUDIO = makeFourCC('a', 'u', 'd', 's');

struct RECT {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

struct AVIFILEINFOA {
  std::uint32_t dwMaxBytesPerSec;
  std::uint32_t dwFlags;
  std::uint32_t dwCaps;
  std::uint32_t dwStreams;
  std::uint32_t dwSuggestedBufferSize;
  std::uint32_t dwWidth;
  std::uint32_t dwHeight;
  std::uint32_t dwScale;
  std::uint32_t dwRate;
  std::uint32_t dwLength;
  std::uint32_t dwEditCount;
  char szFileType[64];
};
static_assert(sizeof(AVIFILEINFOA) == 108, "AVIFILEINFOA must keep its published layout");

struct AVISTREAMINFOA {
  FOURCC fccType;
  FOURCC fccHandler;
  std::uint32_t dwFlags;
  std::uint32_t dwCaps;
  std::uint16_t wPriority;
  std::uint16_t wLanguage;
  std::uint32_t dwScale;
  std::uint32_t dwRate;
  std::uint32_t dwStart;
  std::uint32_t dwLength;
  std::uint32_t dwInitialFrames;
  std::uint32_t dwSuggestedBufferSize;
  std::uint32_t dwQuality;
  std::uint32_t dwSampleSize;
  RECT rcFrame;
  std::uint32_t dwEditCount;
  std::uint32_t dwFormatChangeCount;
  char szName[64];
};
static_assert(sizeof(AVISTREAMINFOA) == 140, "AVISTREAMINFOA must keep its published layout");

#pragma pack(push, 2)
struct BITMAPINFOHEADER {
  std::int32_t biSize;
  std::int32_t biWidth;
  std::int32_t biHeight;
  std::int16_t biPlanes;
  std::int16_t biBitCount;
  std::int32_t biCompression;
  std::int32_t biSizeImage;
  std::int32_t biXPelsPerMeter;
  std::int32_t biYPelsPerMeter;
  std::int32_t biClrUsed;
  std::int32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER must be 40 bytes");

// AVIStreamFindSample's flags.
constexpr std::int32_t FIND_NEXT = 0x0001;
constexpr std::int32_t FIND_PREV = 0x0004;
constexpr std::int32_t FIND_KEY = 0x0010;

// Starts the library and routes FFmpeg's log lines through its handler (FfmpegLog.h);
// pairs with AVIFileExit. Any thread may start and end the library.
void AVIFileInit();
// Ends one AVIFileInit.
void AVIFileExit();
// Number of AVIFileInit calls not yet matched by AVIFileExit.
int AVIFileInitCount();

// Opens the file at `szFile` (UTF-8 path) for reading. Returns 0 and sets *ppfile,
// or a non-zero AVIERR_ code and leaves *ppfile 0.
HRESULT AVIFileOpen(PAVIFILE* ppfile, const char* szFile, std::uint32_t uMode, const void* lpHandler);
// As AVIFileOpen, for a reader that may lose interest: `cancelled` is asked before each read of the
// file, on the reading thread, so it must be safe to call from any thread. From its first true
// answer on every read fails: the open returns AVIERR_USERABORT and leaves *ppfile 0, even amid a
// long walk over a file without an index, and frames of the file already open come back 0.
HRESULT AVIFileOpenCancellable(PAVIFILE* ppfile, const char* szFile, std::uint32_t uMode,
                               std::function<bool()> cancelled);
// As AVIFileOpen for any video file: an AVI file through the library's own reader, anything else
// (MP4/MOV, MKV/WebM, MPEG-TS/PS, ...) through libavformat, its first video stream as stream 0 at
// positions 0.. in display order (cut frames left out, and in a stream cut in the middle of a group
// the frames shown before the first picture a decoder makes), frames upright, 0 on success; otherwise
// AVIERR_FILEOPEN (cannot be opened), AVIERR_BADFORMAT (not a video file), AVIERR_NODATA (no video
// stream or nothing of it readable) and *ppfile 0. A file opened again unchanged shares its scan.
HRESULT AVIFileOpenAnyContainer(PAVIFILE* ppfile, const char* szFile, std::uint32_t uMode);
// Finds the lParam-th stream of type fccType. Returns 0 and sets *ppavi, or non-zero and sets it 0.
HRESULT AVIFileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, FOURCC fccType, std::int32_t lParam);
// First position of the stream, or -1.
std::int32_t AVIStreamStart(PAVISTREAM pavi);
// Number of positions of the stream, or -1.
std::int32_t AVIStreamLength(PAVISTREAM pavi);
// Fills *pfi from the main header; lSize must be sizeof(AVIFILEINFOA). Returns 0 or an AVIERR_ code.
HRESULT AVIFileInfo(PAVIFILE pfile, AVIFILEINFOA* pfi, std::int32_t lSize);
// Fills *psi from the stream header; lSize must be sizeof(AVISTREAMINFOA). Returns 0 or an AVIERR_ code.
HRESULT AVIStreamInfo(PAVISTREAM pavi, AVISTREAMINFOA* psi, std::int32_t lSize);
// The shape of the stream's pixels: a pixel shows *pNum / *pDen as wide as it is high, from the
// codec parameters, the AVI's video properties header ('vprp') or another container's own
// statement (for upright frames); 1 / 1 when none gives one.
// Returns 0, or an AVIERR_ code leaving both untouched.
HRESULT AVIStreamSampleAspect(PAVISTREAM pavi, std::int32_t* pNum, std::int32_t* pDen);
// Opens a decoder delivering Packed DIBs in the wanted format (BI_RGB, 24 or 32 bits, planes 1,
// biSizeImage 0 or exact; a size other than the decoded one is scaled to, a negative height gives
// top-down rows), or returns 0. A null lpbiWanted means 24 bits bottom-up at the coded frame size.
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted);
// As AVIStreamGetFrameOpen, for callers that run several decoders side by side: the decoder works
// on the calling thread alone instead of starting threads of its own.
PGETFRAME AVIStreamGetFrameOpenOnOneThread(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted);
// With FIND_KEY and FIND_NEXT, the first key frame position at or after lPos; with FIND_KEY and
// FIND_PREV, the last one at or before it. -1 when there is none, for other flags, or for a
// stream that is not video. Key frames are those a decoder can begin at: every frame of a codec
// that codes each frame alone; the first frame only of a codec that may reorder pictures and whose
// picture types are not read (VC-1, WMV3, H.263 and the like); otherwise the frames the index marks
// as key, and, where the codec's picture types can be read (MPEG-4 Visual, H.264, MPEG-1/2, HEVC),
// whose picture is intra coded. Pictures coded after a key frame may still display before it.
std::int32_t AVIStreamFindSample(PAVISTREAM pavi, std::int32_t lPos, std::int32_t lFlags);
// As AVIStreamFindSample, by where pictures show: with FIND_KEY and FIND_NEXT, the first position
// at or after lPos that shows a key frame's own picture, one a decoder makes from that frame alone;
// with FIND_KEY and FIND_PREV, the last at or before it. For an AVI whose codec reorders pictures
// that is the key frame's chunk position after the B-frames coded behind it that show before it
// (ffprobe's key_frame in display order); a key frame where that is not known is left out.
// -1 when there is none, for other flags, or for a stream that is not video.
std::int32_t AVIStreamFindKeyPicture(PAVISTREAM pavi, std::int32_t lPos, std::int32_t lFlags);
// Microseconds from the first position's presentation time to lPos's (lPos may be the length: the
// end of the last frame), for a stream opened through libavformat; -1 outside the stream and for
// an AVI stream, whose position p is at p × dwScale / dwRate.
std::int64_t AVIStreamPositionTime(PAVISTREAM pavi, std::int32_t lPos);
// The Packed DIB of position lPos, owned by the decoder and valid until the next call; 0 on failure.
void* AVIStreamGetFrame(PGETFRAME pg, std::int32_t lPos);
// Closes a decoder.
HRESULT AVIStreamGetFrameClose(PGETFRAME pg);
// Releases a stream; returns the remaining reference count.
std::uint32_t AVIStreamRelease(PAVISTREAM pavi);
// Releases a file; returns the remaining reference count.
std::uint32_t AVIFileRelease(PAVIFILE pfile);
