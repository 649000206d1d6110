/*
 * Builds hand-made clips and reads back what the command left in a folder, with the names as sets
 * so that one assertion compares a whole folder whatever the listing's order.
 */
#include "tests/cli/CliFixtures.h"

#include <QDir>
#include <QFileInfo>

testsupport::HandBuiltAvi clipOf(int frames, std::uint32_t start, int width, int height) {
  testsupport::HandBuiltAvi clip;
  clip.frames = frames;
  clip.start = start;
  clip.width = width;
  clip.height = height;
  return clip;
}

void writeClip(const QString& path, const testsupport::HandBuiltAvi& clip) {
  testsupport::writeBytes(path.toStdString(), testsupport::buildAvi(clip).bytes);
}

std::set<QString> filesIn(const QString& folder) {
  // Hidden files count too, so a temporary file left behind under a dotted name shows up in a
  // comparison.
  const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  return {names.begin(), names.end()};
}

std::set<QString> namesOf(const QString& prefix, const std::vector<int>& positions, const QString& suffix) {
  std::set<QString> names;
  for (int position : positions) names.insert(prefix + QString::number(position) + suffix);
  return names;
}

std::vector<int> positionsFrom(int first, int last, int step) {
  std::vector<int> positions;
  // `last` is included; `first` beyond `last` gives no positions, and `step` must be above 0 for
  // the loop to end.
  for (int p = first; p <= last; p += step) positions.push_back(p);
  return positions;
}

Bytes bytesOf(const QString& folder, const QString& name) {
  return testsupport::readBytes((folder + QLatin1Char('/') + name).toStdString());
}

bool everyBmpWhole(const QString& folder, const testsupport::HandBuiltAvi& clip) {
  // 54 is the 14 bytes of the BMP file header plus the 40 of BITMAPINFOHEADER. An empty folder
  // passes.
  const qint64 size = 54 + static_cast<qint64>(testsupport::handBuiltFrame(clip, 0).bytes.size());
  for (const QString& name : filesIn(folder)) {
    if (QFileInfo(folder + QLatin1Char('/') + name).size() != size) return false;
  }
  return true;
}

void CommandFolderTest::SetUp() { ASSERT_TRUE(QDir(here()).mkdir("out")); }
