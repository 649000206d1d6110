// The words of the progress line: rate, time left, and a line that never outgrows the terminal.

#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

namespace {

// A state whose first image came at 0.1 s.
ProgressState stateOf(const char* file, int position, int written, int total, int notComing, double seconds) {
  return ProgressState{QString::fromLatin1(file), position, written, total, notComing, seconds, 0.1};
}

TEST(ProgressLineTest, FileCountsRateAndTimeLeft) {
  const struct {
    ProgressState state;
    int columns;
    const char* line;
  } cases[] = {
      // 24 images in the 4.9 s since the first: 4.9 images a second for the 75 left.
      {stateOf("clip.avi", 120, 25, 100, 0, 5.0), 200,
       "clip.avi: posición 120, 25 de 100 imágenes, 5.0 img/s, faltan 0:15"},
      // Images that will not come are not waited for.
      {stateOf("clip.avi", 120, 25, 100, 50, 5.0), 200,
       "clip.avi: posición 120, 25 de 100 imágenes, 5.0 img/s, faltan 0:05"},
      {stateOf("a.avi", 7, 300, 100000, 0, 2.1), 200,
       "a.avi: posición 7, 300 de 100000 imágenes, 143 img/s, faltan 11:07"},
      // No estimate from a single image, nor within a second of the first.
      {stateOf("a.avi", 7, 1, 10000000, 0, 3.0), 200,
       "a.avi: posición 7, 1 de 10000000 imágenes, 0.3 img/s, faltan -:--"},
      {stateOf("a.avi", 9, 40, 10000, 0, 1.0), 200, "a.avi: posición 9, 40 de 10000 imágenes, 40 img/s, faltan -:--"},
      {stateOf("a.avi", 0, 0, 10, 0, 0.0), 200, "a.avi: posición 0, 0 de 10 imágenes, 0.0 img/s, faltan -:--"},
      // Too narrow: the file name loses its beginning, then the rest is cut.
      {stateOf("/videos/vacaciones/playa.avi", 5, 2, 9, 0, 2.1), 70,
       "...ones/playa.avi: posición 5, 2 de 9 imágenes, 1.0 img/s, faltan 0:14"},
      {stateOf("/videos/vacaciones/playa.avi", 5, 1, 9, 0, 1.0), 20, ": posición 5, 1 de 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const QString line = progressLine(c.state, c.columns);
    EXPECT_EQ(line.toStdString(), c.line);
    EXPECT_LE(line.size(), c.columns);
  }
}

TEST(ProgressLineTest, TheLastLineSaysHowLongTheRunTook) {
  EXPECT_EQ(finalProgressLine(stateOf("a.avi", 99, 100, 100, 0, 4.0), 200).toStdString(),
            "Frames generados: 100 de 100 imágenes, 25 img/s, en 0:04");
  EXPECT_EQ(clockText(3599.4).toStdString(), "59:59");
  EXPECT_EQ(clockText(3600).toStdString(), "1:00:00");
  EXPECT_EQ(clockText(-2).toStdString(), "0:00");
}

}  // namespace
