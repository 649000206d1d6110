// The words of the progress line: rate, time left, and a line that never outgrows the terminal.

#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

namespace {

ProgressState stateOf(const char* file, int position, int written, int total, int notComing, double seconds) {
  return ProgressState{QString::fromLatin1(file), position, written, total, notComing, seconds};
}

TEST(ProgressLineTest, FileCountsRateAndTimeLeft) {
  const struct {
    ProgressState state;
    int columns;
    const char* line;
  } cases[] = {
      {stateOf("clip.avi", 120, 25, 100, 0, 5.0), 200,
       "clip.avi: Generando 120 - 25 de 100 imagenes, 5.0 img/s, faltan 0:15"},
      // Images that will not come are not waited for.
      {stateOf("clip.avi", 120, 25, 100, 50, 5.0), 200,
       "clip.avi: Generando 120 - 25 de 100 imagenes, 5.0 img/s, faltan 0:05"},
      {stateOf("a.avi", 7, 300, 100000, 0, 2.0), 200,
       "a.avi: Generando 7 - 300 de 100000 imagenes, 150 img/s, faltan 11:05"},
      {stateOf("a.avi", 7, 1, 10000000, 0, 1.0), 200,
       "a.avi: Generando 7 - 1 de 10000000 imagenes, 1.0 img/s, faltan 2777:46:39"},
      {stateOf("a.avi", 0, 0, 10, 0, 0.0), 200, "a.avi: Generando 0 - 0 de 10 imagenes, 0.0 img/s, faltan -:--"},
      // Too narrow: the file name loses its beginning, then the rest is cut.
      {stateOf("/videos/vacaciones/playa.avi", 5, 1, 9, 0, 1.0), 70,
       "...es/playa.avi: Generando 5 - 1 de 9 imagenes, 1.0 img/s, faltan 0:08"},
      {stateOf("/videos/vacaciones/playa.avi", 5, 1, 9, 0, 1.0), 20, ": Generando 5 - 1 de"},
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
            "Frames generados: 100 de 100 imagenes, 25 img/s, en 0:04");
  EXPECT_EQ(clockText(3599.4).toStdString(), "59:59");
  EXPECT_EQ(clockText(3600).toStdString(), "1:00:00");
  EXPECT_EQ(clockText(-2).toStdString(), "0:00");
}

}  // namespace
