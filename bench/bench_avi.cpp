// Speed of the AVI library against plain libav loops over the same files.
//  - Sequential: every position of a 1280×720 MPEG-4 file through AVIStreamGetFrame,
//    beside a plain decode-and-convert loop (the floor). Goal: ratio ≤ 1.15.
//  - Sparse: every 250th position of files with a keyframe every 250 frames, beside
//    decoding the whole file. Goal: ratio ≤ 0.05, and heap in use that does not grow
//    with the file's length (2500 vs 5000 frames).
// Fixtures are written once at start-up into a temp folder.

#include "avi/mAVIDecs.h"
#include "tests/support/AviHandles.h"
#include "tests/support/AviWriter.h"
#include "tests/support/ReferenceDecoder.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavutil/log.h>
}

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

constexpr int kSparseStep = 250;

struct Fixtures {
  TempDir dir;
  std::string sequential;
  int sequentialFrames = 300;
  std::map<int, std::string> sparse;  // by frame count
};

Fixtures* fixtures = nullptr;

// Heap bytes in use right now, as the allocator counts them.
double heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// Tracks the highest heap use seen between reset() and the last sample().
class HeapPeak {
 public:
  void reset() {
    base_ = heapInUse();
    peak_ = base_;
  }
  void sample() { peak_ = std::max(peak_, heapInUse()); }
  double growthBytes() const { return peak_ - base_; }

 private:
  double base_ = 0;
  double peak_ = 0;
};

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Asks the library for `positions` in order; returns how many came back non-null.
// `heap`, when given, is sampled after every frame.
int readThroughLibrary(const std::string& path, const std::vector<int>& positions, HeapPeak* heap) {
  OpenedVideo video = openFirstVideo(path);
  if (video.streamResult != AVIERR_OK) throw std::runtime_error("library could not open " + path);
  GetFramePtr decoder = openDecoder(video.stream.get());
  if (!decoder) throw std::runtime_error("library gave no decoder for " + path);
  int delivered = 0;
  for (int k : positions) {
    const void* dib = AVIStreamGetFrame(decoder.get(), k);
    benchmark::DoNotOptimize(dib);
    if (dib) ++delivered;
    if (heap) heap->sample();
  }
  return delivered;
}

int decodeWholeFile(const std::string& path, HeapPeak* heap) {
  ReferenceOptions options;
  options.threads = 0;  // The library lets libavcodec choose its threads too.
  options.probeStreams = false;
  return decodeSequential(path, options, [&](int, const DibImage& image) {
    benchmark::DoNotOptimize(image.bytes.data());
    if (heap) heap->sample();
  });
}

std::vector<int> everyPosition(int count, int step) {
  std::vector<int> positions;
  for (int k = 0; k < count; k += step) positions.push_back(k);
  return positions;
}

void BM_SequentialVersusFloor(benchmark::State& state) {
  const std::vector<int> positions = everyPosition(fixtures->sequentialFrames, 1);
  double librarySeconds = 0;
  double floorSeconds = 0;
  for (auto _ : state) {
    Clock::time_point t = Clock::now();
    const int floorFrames = decodeWholeFile(fixtures->sequential, nullptr);
    floorSeconds += seconds(t);
    t = Clock::now();
    const int libraryFrames = readThroughLibrary(fixtures->sequential, positions, nullptr);
    librarySeconds += seconds(t);
    if (floorFrames != libraryFrames) state.SkipWithError("the library and the floor saw different frame counts");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = 1000 * floorSeconds / n;
  state.counters["library_ms"] = 1000 * librarySeconds / n;
  state.counters["ratio"] = librarySeconds / floorSeconds;
  state.counters["goal_ratio"] = 1.15;
  state.counters["library_fps"] = fixtures->sequentialFrames * n / librarySeconds;
}

void BM_SparseVersusWholeDecode(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const std::string& path = fixtures->sparse.at(frames);
  const std::vector<int> positions = everyPosition(frames, kSparseStep);
  double sparseSeconds = 0;
  double wholeSeconds = 0;
  HeapPeak sparseHeap;
  HeapPeak wholeHeap;
  for (auto _ : state) {
    wholeHeap.reset();
    Clock::time_point t = Clock::now();
    decodeWholeFile(path, &wholeHeap);
    wholeSeconds += seconds(t);
    sparseHeap.reset();
    t = Clock::now();
    const int delivered = readThroughLibrary(path, positions, &sparseHeap);
    sparseSeconds += seconds(t);
    if (delivered != static_cast<int>(positions.size())) state.SkipWithError("the library missed sparse positions");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["whole_ms"] = 1000 * wholeSeconds / n;
  state.counters["sparse_ms"] = 1000 * sparseSeconds / n;
  state.counters["ratio"] = sparseSeconds / wholeSeconds;
  state.counters["goal_ratio"] = 1.0 / 20;
  state.counters["sparse_heap_MiB"] = sparseHeap.growthBytes() / (1 << 20);
  state.counters["whole_heap_MiB"] = wholeHeap.growthBytes() / (1 << 20);
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["process_maxrss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

AviFixture mpeg4(int width, int height, int frames, int gop, int bFrames) {
  AviFixture f;
  f.codec = AV_CODEC_ID_MPEG4;
  f.pixelFormat = AV_PIX_FMT_YUV420P;
  f.fourcc = makeFourCC('X', 'V', 'I', 'D');
  f.width = width;
  f.height = height;
  f.frames = frames;
  f.gopSize = gop;
  f.maxBFrames = bFrames;
  f.quantiser = 4;
  return f;
}

void writeFixtures(Fixtures& f) {
  f.sequential = f.dir.file("sequential-720p.avi");
  writeAvi(mpeg4(1280, 720, f.sequentialFrames, 12, 2), f.sequential);
  for (int frames : {2500, 5000}) {
    const std::string path = f.dir.file("sparse-" + std::to_string(frames) + ".avi");
    const WrittenAvi written = writeAvi(mpeg4(320, 240, frames, kSparseStep, 0), path);
    if (written.keyframes != frames / kSparseStep) {
      throw std::runtime_error("sparse fixture has " + std::to_string(written.keyframes) + " keyframes");
    }
    f.sparse[frames] = path;
  }
}

}  // namespace

BENCHMARK(BM_SequentialVersusFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SparseVersusWholeDecode)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);
  benchmark::Initialize(&argc, argv);
  Fixtures made;
  try {
    std::fprintf(stderr, "writing fixtures into %s\n", made.dir.path().c_str());
    writeFixtures(made);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot write the fixtures: %s\n", e.what());
    return 1;
  }
  fixtures = &made;
  AviLibraryScope library;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
