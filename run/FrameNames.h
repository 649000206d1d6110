#pragma once

// The names of the files a run writes.

#include <QString>

#include <cstdint>

// How the files of a run are named: folder, "/" unless the folder ends with one, base name,
// position and extension.
class FrameNames {
 public:
  FrameNames(const QString& sPathDest, const QString& baseName, std::int32_t nLength);

  // prefix + position in plain digits + ".bmp".
  QString bmp(std::int32_t nFrame) const;
  // prefix + position zero-padded to the digit count of the stream length + ".jpg".
  QString jpg(std::int32_t nFrame) const;
  // prefix + position zero-padded as for jpg + ".png".
  QString png(std::int32_t nFrame) const;
  // prefix + position zero-padded as for jpg + ".webp".
  QString webp(std::int32_t nFrame) const;

 private:
  QString padded(std::int32_t nFrame, const QString& extension) const;

  QString prefix_;
  int nDigits_;
};
