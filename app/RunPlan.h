#pragma once

// The fixed values of one generation run: the format asked of the decoder, the positions
// visited and the names of the files written.

#include "avi/mAVIDecs.h"

#include <QString>

#include <cstdint>
#include <optional>

// The 24-bit bottom-up format for a frame rectangle: width right - left, height bottom - top,
// rows of 3 bytes per pixel padded to 4. Nullopt when the row size or the image size would
// leave 32-bit range (no decoder could deliver such a frame).
std::optional<BITMAPINFOHEADER> wantedFormatFor(const RECT& rcFrame);

// How the files of a run are named: folder, "/" unless the folder ends with one, base name,
// position and extension.
class FrameNames {
 public:
  FrameNames(const QString& sPathDest, const QString& baseName, std::int32_t nLength);

  // prefix + position in plain digits + ".bmp".
  QString bmp(std::int32_t nFrame) const;
  // prefix + position zero-padded to the digit count of the stream length + ".jpg".
  QString jpg(std::int32_t nFrame) const;

 private:
  QString prefix_;
  int nDigits_;
};
