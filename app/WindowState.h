#pragma once

// Everything the window holds while it lives: the chosen file, the destination and the
// AVI library's handles of a selection and of a run.

#include "image/cDIB.h"
#include "avi/mAVIDecs.h"

#include <QString>

#include <cstdint>
#include <memory>

// The window-state record. Handles are nullptr (0) whenever nothing is held; whoever releases
// one sets its field back to nullptr at once.
struct WindowState {
  QString sAviFile;                  // full path of the chosen AVI file; empty until one is chosen
  QString sDrive;                    // mount point of the last drive the drive list accepted
  QString sPathDest;                 // destination folder: the folder list's current path
  std::int32_t nResult = 0;          // result of the last information query of a run; 0 is success
  PAVIFILE hAviFile = nullptr;       // the open AVI file
  PAVISTREAM hAviStream = nullptr;   // the file's first video stream
  std::int32_t nLength = 0;          // length of the video stream in frames
  std::int32_t nStart = 0;           // position of the stream's first frame
  AVIFILEINFOA uFileInfo{};          // information about the open file
  AVISTREAMINFOA uStreamInfo{};      // information about the video stream (frame rectangle)
  PGETFRAME hGetFrame = nullptr;     // the frame decoder of a run
  const void* pDib = nullptr;        // last Packed DIB returned by the decoder; the decoder owns it
  BITMAPINFOHEADER uWantedFormat{};  // the 24-bit format asked of the decoder
  std::unique_ptr<cDIB> oDib;        // the bitmap of a run; none outside a run
};

// Releases the decoder, the stream and the file, in that order, each only when held,
// setting each field to nullptr as soon as it is released.
void releaseAviHandles(WindowState& state);
