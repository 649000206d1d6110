// The JPEG writer on a bitmap read from arbitrary bytes. The input's last byte chooses the
// quality (0 to 11, so the refused values just outside 1 to 10 come up too); the bytes before
// it are the BMP file. SaveJPG either refuses and leaves no file, or writes a file that
// libjpeg-turbo decodes to the bitmap's size.

#include "fuzz/FuzzSupport.h"
#include "image/JPEG.h"
#include "image/cDIB.h"

#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct TjCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};

// Decodes `jpeg` completely; false when libjpeg-turbo reports an error.
bool decodes(const std::vector<std::uint8_t>& jpeg, int& width, int& height) {
  const std::unique_ptr<void, TjCloser> decoder(tjInitDecompress());
  FUZZ_CHECK(decoder != nullptr);
  int subsampling = 0;
  int colourspace = 0;
  auto* bytes = const_cast<unsigned char*>(jpeg.data());
  const auto length = static_cast<unsigned long>(jpeg.size());
  if (tjDecompressHeader3(decoder.get(), bytes, length, &width, &height, &subsampling, &colourspace) != 0) return false;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  return tjDecompress2(decoder.get(), bytes, length, pixels.data(), width, 0, height, TJPF_BGR, 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::silenceMessageBoxes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int quality = data[size - 1] % 12;
  const std::string input = fuzzsupport::writeScratchFile("input.bmp", data, size - 1);
  cDIB dib;
  if (!dib.CreateFromFile(input)) return 0;

  const std::string output = fuzzsupport::scratchFile("output.jpg");
  std::remove(output.c_str());
  if (!SaveJPG(dib, output, quality)) {
    FUZZ_CHECK(!fuzzsupport::fileExists(output));
    return 0;
  }
  FUZZ_CHECK(quality >= 1 && quality <= 10);
  int width = 0;
  int height = 0;
  FUZZ_CHECK(decodes(fuzzsupport::readWholeFile(output), width, height));
  FUZZ_CHECK(width == dib.width() && height == std::abs(dib.Height()));
  return 0;
}
