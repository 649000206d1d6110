// The window and the command on the same AVIs give the same folder: the same names and the same
// bytes, for BMP and JPEG.

#include "app/Principal.h"
#include "tests/app/DialogDouble.h"
#include "tests/app/PrincipalTestAccess.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/AviWriter.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// What a run is asked for, in the window's words.
struct RunAsked {
  QString interval;  // the text typed into "Saltar:"
  int quality = 0;   // JPG at this quality; 0 for BMP
};

// Chooses `avi` in a window, types the interval into its box and presses "Generar", with the
// destination `out`; the base name stays the one the window proposes.
void runInWindow(const QString& avi, const QString& out, const RunAsked& asked) {
  DialogDouble dialogs;
  std::unique_ptr<Principal> window = openWindow();
  dialogs.choose(avi);
  QTest::mouseClick(control<QWidget>(*window, "bElegir"), Qt::LeftButton);
  PrincipalTestAccess::state(*window).sPathDest = out;
  if (asked.quality > 0) {
    QTest::mouseClick(control<QWidget>(*window, "opJPG"), Qt::LeftButton);
    control<QLineEdit>(*window, "tCalidad")->setText(QString::number(asked.quality));
  }
  // Typed into the box and left by pressing "Generar", so the box corrects it as for a person.
  QLineEdit* tCada = control<QLineEdit>(*window, "tCada");
  tCada->setFocus();
  tCada->setText(asked.interval);
  QTest::mouseClick(control<QWidget>(*window, "bGenerar"), Qt::LeftButton);
}

CommandResult runInCommand(const QString& avi, const QString& out, const RunAsked& asked) {
  QStringList arguments{"-d", out, "-s", asked.interval};
  if (asked.quality > 0)
    arguments << "-f"
              << "jpg"
              << "-c" << QString::number(asked.quality);
  return runCommand(arguments << avi);
}

TEST(WindowAndCommandTest, BothWriteTheSameFilesByteForByte) {
  const VolumeScene scene;  // messages of the window are kept, not shown
  testsupport::HandBuiltAvi dropped = clipOf(40, 5, 33, 17);
  dropped.emptyFrames = {3, 4, 17};
  testsupport::AviFixture mpeg4;
  mpeg4.codec = AV_CODEC_ID_MPEG4;
  mpeg4.pixelFormat = AV_PIX_FMT_YUV420P;
  mpeg4.width = 162;
  mpeg4.height = 98;
  mpeg4.frames = 103;
  mpeg4.gopSize = 10;
  mpeg4.maxBFrames = 2;
  const struct {
    const char* what;
    std::function<void(const QString&)> write;
    RunAsked asked;
    std::size_t files;
  } cases[] = {
      {"raw, from 5, dropped frames, BMP", [&](const QString& p) { writeClip(p, dropped); }, {"3", 0}, 14},
      {"raw, from 5, dropped frames, JPG", [&](const QString& p) { writeClip(p, dropped); }, {"2.5", 7}, 20},
      {"MPEG-4 with B-frames, BMP",
       [&](const QString& p) { testsupport::writeAvi(mpeg4, p.toStdString()); },
       {"7", 0},
       15},
      {"MPEG-4 with B-frames, JPG",
       [&](const QString& p) { testsupport::writeAvi(mpeg4, p.toStdString()); },
       {"1", 10},
       103},
      {"an interval above the frame count", [&](const QString& p) { writeClip(p, dropped); }, {"500", 3}, 1},
  };
  int caseNumber = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString here = scene.workA() + QStringLiteral("/case%1").arg(++caseNumber);
    ASSERT_TRUE(QDir().mkpath(here + "/window") && QDir().mkpath(here + "/command"));
    const QString avi = here + "/pelicula.avi";
    c.write(avi);
    runInWindow(avi, here + "/window", c.asked);
    const CommandResult result = runInCommand(avi, here + "/command", c.asked);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::set<QString> names = filesIn(here + "/window");
    EXPECT_EQ(names.size(), c.files);
    ASSERT_EQ(filesIn(here + "/command"), names);
    for (const QString& name : names) {
      EXPECT_TRUE(name.startsWith("pelicula")) << name.toStdString();
      EXPECT_EQ(bytesOf(here + "/command", name), bytesOf(here + "/window", name)) << name.toStdString();
    }
  }
  EXPECT_TRUE(scene.messages().empty());
}

}  // namespace
