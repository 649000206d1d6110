#pragma once

// The AVI file library: the operations and records the window uses to read the
// frames of an AVI file's first video stream. Implemented over FFmpeg.

#include <cstdint>
#include <functional>

#include "source/AviRecords.h"

struct AviFileHandle;
struct AviStreamHandle;
struct AviGetFrameHandle;
using PAVIFILE = AviFileHandle*;
using PAVISTREAM = AviStreamHandle*;
using PGETFRAME = AviGetFrameHandle*;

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
// stream), AVIERR_FILEREAD (a known container cut short, damaged or without its index, nothing of
// its video readable), AVIERR_MEMORY (out of memory) and *ppfile 0. The file is opened once: every
// stream and decoder of the handle reads through that one descriptor, and opening it again scans it
// again. `detail`, when given, tells why an open failed.
struct AviOpenDetail {
  int systemError = 0;       // the system's error number when the file could not be opened (EISDIR: a folder)
  bool startsAsAvi = false;  // the file begins as a RIFF AVI file does
};
HRESULT AVIFileOpenAnyContainer(PAVIFILE* ppfile, const char* szFile, std::uint32_t uMode,
                                AviOpenDetail* detail = nullptr);
// Closes the file's descriptor until it is next read, when the file is opened again (its reads fail
// if it is no longer the same file), for a caller holding more files than it may keep open. Only
// while no decoder of the file is open.
void AVIFileParkDescriptor(PAVIFILE pfile);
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
