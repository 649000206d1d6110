/*
 * Writes a clip to disk, opens it once and builds run requests on it, and reads folders back as
 * maps from name to bytes for comparison. The requests hold raw pointers to the clip's decoder,
 * stream and wanted format, so the clip must outlive each run made from them.
 */
#include "tests/run/RunFixtures.h"

#include <QString>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace testsupport {

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> folderContents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // Not what a link to a device in the way would give when read.
    if (entry.is_regular_file()) files[entry.path().filename().string()] = contentOf(entry.path());
  }
  return files;
}

Clip::Clip(const AviFixture& fixture, std::uint32_t start)
    : fixture_(fixture), start_(static_cast<std::int32_t>(start)) {
  writeAvi(fixture, file());
  // The start is patched into the finished file before it is opened, so the stream is opened on
  // the changed file.
  if (start != 0) setVideoStart(file(), start);
  video_ = openFirstVideo(file());
  wanted_ = wantedFormat(fixture.width, fixture.height);
  decoder_.reset(AVIStreamGetFrameOpen(video_.stream.get(), &wanted_));
}

RunRequest Clip::request(const fs::path& folder, int step, bool jpeg, bool oneDecoder) const {
  // The last position is inclusive: 120 frames from 0 end at 119.
  RunRequest request{decoder_.get(), RunPositions{start_, start_ + fixture_.frames - 1, step},
                     FrameNames(QString::fromStdString(folder.string()), QStringLiteral("f"), fixture_.frames),
                     jpeg ? FrameFormat::jpeg : FrameFormat::bmp, 9};
  // Leaving the stream and wanted format unset is what keeps the run on the one decoder.
  if (!oneDecoder) {
    request.stream = video_.stream.get();
    request.wanted = &wanted_;
  }
  return request;
}

fs::path Clip::folder(const std::string& name) const {
  const fs::path path = temp_.path() / name;
  fs::create_directories(path);
  return path;
}

}  // namespace testsupport
