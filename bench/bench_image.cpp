// Writing one 1920×1080 frame as BMP and as JPEG, each beside the least the same
// work can cost: the same bytes written plainly, and the same encode plus its write.

#include "image/JPEG.h"
#include "image/cDIB.h"
#include "platform/MessageBox.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times two ways of saving one 24-bit frame, as BMP and as JPEG, each paired with a baseline that
// does the bare work. The frame is built in memory on first use and then shared, so all four
// benchmarks handle the same pixels. Each benchmark rewrites its own file in the system's temp
// folder on every iteration and removes it after the loop. A failed write marks that benchmark as
// an error and ends its loop.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPitch = kWidth * 3;  // 5760 is a multiple of 4: no pad bytes

// A frame whose pixels depend on their place, so the encoder gets real work.
std::vector<std::uint8_t> packedFrame() {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = kWidth;
  header.biHeight = kHeight;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  // 5760 × 1080 = 6,220,800 bytes. At 24 bits there is no colour table, so the pixels start right
  // after the header.
  header.biSizeImage = kPitch * kHeight;
  std::vector<std::uint8_t> dib(sizeof header + static_cast<std::size_t>(header.biSizeImage));
  std::memcpy(dib.data(), &header, sizeof header);
  std::uint8_t* pixel = dib.data() + sizeof header;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x, pixel += 3) {
      // Bytes go blue, green, red. Blue rises from 0 to 254 across a row (1919 * 255 / 1920 =
      // 254), green alternates between 60 and 180 in 16-pixel squares, and red rises with y.
      pixel[0] = static_cast<std::uint8_t>(x * 255 / kWidth);
      pixel[1] = static_cast<std::uint8_t>(((x / 16 + y / 16) % 2) * 120 + 60);
      pixel[2] = static_cast<std::uint8_t>(y * 255 / kHeight);
    }
  }
  return dib;
}

const cDIB& frame() {
  // Built once, on the first call. Without the frame nothing can be measured, so a failed load
  // ends the process.
  static const cDIB image = [] {
    cDIB loaded;
    const std::vector<std::uint8_t> dib = packedFrame();
    if (!loaded.CreateFromPackedDIBPointer(dib.data())) {
      std::abort();
    }
    return loaded;
  }();
  return image;
}

std::string outputName(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

bool writePlainly(const std::string& fileName, const void* data, std::size_t size) {
  std::FILE* file = std::fopen(fileName.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(data, 1, size, file) == size;
  // The close comes first in the test so that it also happens after a short write; buffered bytes
  // may only fail to reach the disk here.
  return std::fclose(file) == 0 && written;
}

void BM_WriteToFile(benchmark::State& state) {
  const std::string fileName = outputName("cinestrip-bench.bmp");
  for (auto _ : state) {
    if (!frame().WriteToFile(fileName)) {
      state.SkipWithError("WriteToFile failed");
      break;
    }
  }
  std::remove(fileName.c_str());
}
BENCHMARK(BM_WriteToFile)->Unit(benchmark::kMillisecond);

void BM_PlainWriteOfTheSameBytes(benchmark::State& state) {
  const std::string fileName = outputName("cinestrip-bench-plain.bmp");
  // The whole file in one buffer: the least a BMP write can cost.
  std::vector<std::uint8_t> bytes(14 + 40 + static_cast<std::size_t>(frame().SizeImage()));
  // The first 14 bytes, the place of the BMP file header, stay zero: only the byte count matters
  // here. The info header fills 14 to 53 and the pixels start at 54.
  std::memcpy(bytes.data() + 14, frame().PointerToBitmapInfo(), 40);
  std::memcpy(bytes.data() + 54, frame().PointerToBits(), static_cast<std::size_t>(frame().SizeImage()));
  for (auto _ : state) {
    if (!writePlainly(fileName, bytes.data(), bytes.size())) {
      state.SkipWithError("plain write failed");
      break;
    }
  }
  std::remove(fileName.c_str());
}
BENCHMARK(BM_PlainWriteOfTheSameBytes)->Unit(benchmark::kMillisecond);

void BM_SaveJPGQuality8(benchmark::State& state) {
  const std::string fileName = outputName("cinestrip-bench.jpg");
  // A handler that does nothing keeps message boxes out of the run; an empty one replaces it after
  // the loop.
  platform::setMessageBoxHandler([](const QString&, const QString&, platform::MessageIcon) {});
  for (auto _ : state) {
    if (!SaveJPG(frame(), fileName, 8)) {
      state.SkipWithError("SaveJPG failed");
      break;
    }
  }
  platform::setMessageBoxHandler({});
  std::remove(fileName.c_str());
}
BENCHMARK(BM_SaveJPGQuality8)->Unit(benchmark::kMillisecond);

void BM_BareCompressAndWrite(benchmark::State& state) {
  const std::string fileName = outputName("cinestrip-bench-bare.jpg");
  const std::unique_ptr<void, decltype([](void* handle) { tjDestroy(handle); })> encoder(tjInitCompress());
  for (auto _ : state) {
    // A null buffer makes TurboJPEG allocate one on each iteration, so it is freed before the
    // result is checked, and the early break leaks nothing.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Bottom-up because a DIB of positive height stores its lowest row first.
    const int result = tjCompress2(encoder.get(), frame().PointerToBits(), kWidth, kPitch, kHeight, TJPF_BGR, &jpeg,
                                   &size, TJSAMP_420, 80, TJFLAG_BOTTOMUP);
    const bool written = result == 0 && writePlainly(fileName, jpeg, size);
    tjFree(jpeg);
    if (!written) {
      state.SkipWithError("bare compress and write failed");
      break;
    }
  }
  std::remove(fileName.c_str());
}
BENCHMARK(BM_BareCompressAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
