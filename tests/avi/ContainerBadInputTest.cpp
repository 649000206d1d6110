// Files the container path cannot read or can read only in part: a clear answer, never a crash, a
// hang or a wrong picture. Files cut short give the pictures FFmpeg's command line gives from them.

#include "tests/support/AviHandles.h"
#include "tests/support/DibCheck.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace testsupport;

constexpr double kMinPsnrToCli = 40;

class ContainerBadInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }

  HRESULT openResult(const std::string& path) {
    PAVIFILE raw = nullptr;
    const HRESULT result = AVIFileOpenAnyContainer(&raw, path.c_str(), OF_SHARE_DENY_WRITE);
    const AviFilePtr file(raw);
    EXPECT_EQ(raw == nullptr, result != AVIERR_OK);
    return result;
  }

  // Writes 40 frames of the test pattern with `encoder`, then keeps `keep` of its bytes.
  std::string clipCutShort(const std::string& name, const std::string& encoder, double keep) {
    const std::string path = dir_.file(name);
    ffmpegCliWrite("-f lavfi -i testsrc=size=166x98:rate=25 -frames:v 40 -pix_fmt yuv420p " + encoder, path);
    std::filesystem::resize_file(
        path, static_cast<std::uintmax_t>(static_cast<double>(std::filesystem::file_size(path)) * keep));
    return path;
  }

  AviLibraryScope library_;
  TempDir dir_;
};

TEST_F(ContainerBadInput, FilesThatAreNoVideoAreRefused) {
  const std::string text = dir_.file("notes.txt");
  std::ofstream(text) << "Not a video at all, only some words.\n";
  EXPECT_EQ(openResult(text), AVIERR_BADFORMAT) << "text is not shown as pictures";
  const std::string noise = dir_.file("noise.bin");
  {
    std::ofstream out(noise, std::ios::binary);
    std::uint32_t x = 12345;
    for (int i = 0; i < 65536; ++i) {
      x = x * 1103515245u + 12345u;
      out.put(static_cast<char>(x >> 24));
    }
  }
  EXPECT_NE(openResult(noise), AVIERR_OK);
  EXPECT_EQ(openResult(dir_.file("missing.mp4")), AVIERR_FILEOPEN);
  EXPECT_EQ(openResult(dir_.path().string()), AVIERR_FILEOPEN) << "a folder";
  const std::string empty = dir_.file("empty.mp4");
  std::ofstream(empty).close();
  EXPECT_NE(openResult(empty), AVIERR_OK);
}

TEST_F(ContainerBadInput, AFileWithoutVideoHasNoStreamToRead) {
  const std::string sound = dir_.file("sound.m4a");
  ASSERT_NO_THROW(ffmpegCliWrite("-f lavfi -i sine=frequency=440:duration=1 -c:a aac", sound));
  EXPECT_EQ(openResult(sound), AVIERR_NODATA);
}

TEST_F(ContainerBadInput, AnMp4WhoseIndexWasNeverWrittenIsRefused) {
  // The index goes last: cut before it, the file holds pictures no one can place.
  std::string path;
  ASSERT_NO_THROW(path = clipCutShort("unfinished.mp4", "-c:v libx264 -bf 2 -g 12", 0.6));
  EXPECT_NE(openResult(path), AVIERR_OK);
}

// A recording cut off: every picture the command line gets from it, each at its own position.
TEST_F(ContainerBadInput, FilesCutShortGiveThePicturesTheyHold) {
  for (const auto& [name, encoder] : std::vector<std::pair<std::string, std::string>>{
           {"cut.ts", "-c:v libx264 -bf 2 -g 12"},
           {"cut.mkv", "-c:v libx264 -bf 2 -g 12"},
           {"cut-index-first.mp4", "-c:v libx264 -bf 2 -g 12 -movflags +faststart"}}) {
    SCOPED_TRACE(name);
    std::string path;
    ASSERT_NO_THROW(path = clipCutShort(name, encoder, 0.6));
    std::vector<DibImage> cli;
    ASSERT_NO_THROW(cli = ffmpegCliFrames(path, 166, 98));
    OpenedVideo video;
    PAVIFILE raw = nullptr;
    ASSERT_EQ(AVIFileOpenAnyContainer(&raw, path.c_str(), OF_SHARE_DENY_WRITE), AVIERR_OK);
    video.file.reset(raw);
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(raw, &stream, streamtypeVIDEO, 0), AVIERR_OK);
    video.stream.reset(stream);
    const int length = AVIStreamLength(stream);
    ASSERT_GE(length, static_cast<int>(cli.size()));
    ASSERT_LT(length, 40);
    const BITMAPINFOHEADER wanted = wantedFormat(166, 98);
    GetFramePtr decoder(AVIStreamGetFrameOpen(stream, &wanted));
    ASSERT_NE(decoder, nullptr);
    // Backwards, then forwards: each position its own picture. The last packet, cut short, is
    // patched up by the decoder from whatever it decoded before, so its picture is not compared.
    for (const bool backwards : {true, false}) {
      for (int i = 0; i < length; ++i) {
        const int k = backwards ? length - 1 - i : i;
        const void* dib = AVIStreamGetFrame(decoder.get(), k);
        if (k >= static_cast<int>(cli.size()) || k == length - 1) continue;
        ASSERT_NE(dib, nullptr) << "position " << k;
        EXPECT_GE(compareDib(dibPixels(dib), 24, cli[static_cast<std::size_t>(k)]).psnr, kMinPsnrToCli)
            << "position " << k;
      }
    }
  }
}

}  // namespace
