// The BMP reader on arbitrary bytes. A file it accepts is written back with WriteToFile, which
// must give exactly the file's first BitOffset + SizeImage bytes, and reading that copy must
// give the same bitmap.

#include "fuzz/FuzzSupport.h"
#include "image/cDIB.h"

#include <cstring>

namespace {

bool sameBitmap(const cDIB& a, const cDIB& b) {
  const auto sameBytes = [](const std::uint8_t* x, const std::uint8_t* y, std::int32_t size) {
    // An empty block may come with a null pointer, which memcmp must not be given even for a
    // length of 0.
    return size == 0 || std::memcmp(x, y, static_cast<std::size_t>(size)) == 0;
  };
  // The order matters: SizeImage and SizeBitmapInfo are compared before the bytes, so a length
  // taken from `a` also holds for `b` when memcmp runs.
  return a.FileType() == b.FileType() && a.SizeFileHeader() == b.SizeFileHeader() && a.BitOffset() == b.BitOffset() &&
         a.SizeInfoHeader() == b.SizeInfoHeader() && a.width() == b.width() && a.Height() == b.Height() &&
         a.Planes() == b.Planes() && a.BitCount() == b.BitCount() && a.Compression() == b.Compression() &&
         a.SizeImage() == b.SizeImage() && a.XPPM() == b.XPPM() && a.YPPM() == b.YPPM() && a.ClrUsed() == b.ClrUsed() &&
         a.ClrImportant() == b.ClrImportant() && a.SizeBitmapInfo() == b.SizeBitmapInfo() &&
         sameBytes(a.PointerToBitmapInfo(), b.PointerToBitmapInfo(), a.SizeBitmapInfo()) &&
         sameBytes(a.PointerToBits(), b.PointerToBits(), a.SizeImage());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::silenceMessageBoxes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = fuzzsupport::writeScratchFile("input.bmp", data, size);
  cDIB dib;
  // Refusing the input is a valid outcome, so it ends the run without a failed check.
  if (!dib.CreateFromFile(input)) return 0;

  const std::string copy = fuzzsupport::scratchFile("copy.bmp");
  FUZZ_CHECK(dib.WriteToFile(copy));
  const std::vector<std::uint8_t> written = fuzzsupport::readWholeFile(copy);
  // Each part is widened before the sum, so two large 32-bit values can't overflow. With BitOffset
  // 54 and SizeImage 12, 66 bytes are kept, and a 70-byte input loses its last 4 in the copy.
  const std::size_t kept = static_cast<std::size_t>(dib.BitOffset()) + static_cast<std::size_t>(dib.SizeImage());
  // Has to hold before the comparison below, which reads `kept` bytes of the input.
  FUZZ_CHECK(kept <= size);
  FUZZ_CHECK(written.size() == kept && std::memcmp(written.data(), data, kept) == 0);

  cDIB again;
  // Reads the copy into a fresh object, so no state left in `dib` can hide a difference.
  FUZZ_CHECK(again.CreateFromFile(copy));
  FUZZ_CHECK(sameBitmap(dib, again));
  return 0;
}
