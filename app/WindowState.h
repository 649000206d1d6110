#pragma once

// Everything the window holds while it lives: the chosen file, the destination and the
// AVI library's handles of a selection and of a run.

#include "image/cDIB.h"
#include "avi/AviHandleOwners.h"
#include "avi/mAVIDecs.h"

#include <QString>

#include <cstdint>
#include <memory>

// The window-state record. Each handle has its owner, which is nullptr (0) whenever nothing is
// held and becomes nullptr the moment its handle is released, so none is released twice.
struct WindowState {
  QString sAviFile;                  // full path of the chosen AVI file; empty until one is chosen
  QString sDrive;                    // mount point of the last drive the drive list accepted
  QString sPathDest;                 // destination folder: the folder list's current path
  std::int32_t nResult = 0;          // result of the last information query of a run; 0 is success
  AviFilePtr hAviFile;               // the open AVI file
  AviStreamPtr hAviStream;           // the file's first video stream
  std::int32_t nLength = 0;          // length of the video stream in frames
  std::int32_t nStart = 0;           // position of the stream's first frame
  AVIFILEINFOA uFileInfo{};          // information about the open file
  AVISTREAMINFOA uStreamInfo{};      // information about the video stream (frame rectangle)
  GetFramePtr hGetFrame;             // the frame decoder of a run
  const void* pDib = nullptr;        // last Packed DIB returned by the decoder; the decoder owns it
  BITMAPINFOHEADER uWantedFormat{};  // the 24-bit format asked of the decoder
  std::unique_ptr<cDIB> oDib;        // the bitmap of a run; none outside a run
};

// Releases the decoder, the stream and the file, in that order, each only when held.
void releaseAviHandles(WindowState& state);
