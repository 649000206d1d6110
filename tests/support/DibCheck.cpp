/*
 * Compares a DIB header field by field with the wanted one and gathers the differences as text, so
 * a failing test can show them together.
 */
#include "tests/support/DibCheck.h"

#include <cstring>
#include <sstream>

namespace testsupport {

std::string headerMismatch(const void* dib, const BITMAPINFOHEADER& wanted) {
  BITMAPINFOHEADER got;
  // Copied out because `dib` is an untyped pointer that need not be aligned for the struct.
  std::memcpy(&got, dib, sizeof got);
  std::ostringstream out;
  // Widening to 64 bits lets signed and unsigned fields share one comparison.
  auto compare = [&](const char* field, std::int64_t actual, std::int64_t expected) {
    if (actual != expected) out << field << " " << actual << " (wanted " << expected << ") ";
  };
  compare("biSize", got.biSize, 40);
  compare("biWidth", got.biWidth, wanted.biWidth);
  compare("biHeight", got.biHeight, wanted.biHeight);
  compare("biPlanes", got.biPlanes, 1);
  compare("biBitCount", got.biBitCount, wanted.biBitCount);
  compare("biCompression", got.biCompression, BI_RGB);
  compare("biSizeImage", got.biSizeImage, wanted.biSizeImage);
  return out.str();
}

}  // namespace testsupport
