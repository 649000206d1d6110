#pragma once

// Fixture clips, listeners and folder readings shared by the run's tests.

#include "run/FrameRun.h"
#include "tests/support/AviBuilder.h"
#include "tests/support/AviHandles.h"
#include "tests/support/AviWriter.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The whole content of a file.
std::string contentOf(const std::filesystem::path& path);
// Every regular file of `folder` by name, with its content.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder);

// Tells what the run told, and asks for a stop once `stopAfter` files were told.
class Recorder : public RunListener {
 public:
  explicit Recorder(int stopAfter = -1) : stopAfter_(stopAfter) {}
  bool stopRequested() override { return stopAfter_ >= 0 && static_cast<int>(told.size()) >= stopAfter_; }
  void fileFinished(const FileReport& file) override { told.push_back(file); }
  void pictureMissing(std::int32_t nFrame) override { missing.push_back(nFrame); }
  std::vector<FileReport> told;
  std::vector<std::int32_t> missing;

 private:
  int stopAfter_;
};

// A fixture file with its stream open, and runs of it into folders.
class Clip {
 public:
  explicit Clip(const AviFixture& fixture, std::uint32_t start = 0);
  bool opened() const { return decoder_ != nullptr; }
  std::string file() const { return (temp_.path() / "clip.avi").string(); }
  PAVISTREAM stream() const { return video_.stream.get(); }

  // A request for every `step`-th frame into `folder`; in lanes unless `oneDecoder`.
  RunRequest request(const std::filesystem::path& folder, int step, bool jpeg, bool oneDecoder) const;
  // A new folder `name` in the clip's own temporary folder.
  std::filesystem::path folder(const std::string& name) const;

 private:
  TempDir temp_;
  AviFixture fixture_;
  std::int32_t start_;
  OpenedVideo video_;
  BITMAPINFOHEADER wanted_{};
  GetFramePtr decoder_;
};

}  // namespace testsupport
