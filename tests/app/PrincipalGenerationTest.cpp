// "Generar": the files a run writes, their names and pixels, its guards and failures, and the
// window during and after it.

#include "app/Principal.h"
#include "avi/mAVIDecs.h"
#include "tests/app/DialogDouble.h"
#include "tests/app/PrincipalTestAccess.h"
#include "tests/app/RunScene.h"
#include "tests/support/AviBuilder.h"
#include "tests/support/AviHandles.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The Packed DIB that a decoder of its own gives for `position` of `path`: header and rows.
Bytes decodedFrame(const QString& path, int position) {
  // Declared in order of dependence: destruction runs in reverse, so the decoder goes first, then
  // the stream, and the library last.
  testsupport::AviLibraryScope library;
  testsupport::OpenedVideo video = testsupport::openFirstVideo(path.toStdString());
  testsupport::GetFramePtr decoder = testsupport::openDecoder(video.stream.get());
  if (!decoder) return {};
  const auto* dib = static_cast<const std::uint8_t*>(AVIStreamGetFrame(decoder.get(), position));
  if (dib == nullptr) return {};
  BITMAPINFOHEADER header;
  // Copied rather than cast, since a byte pointer promises no alignment for the header's fields.
  std::memcpy(&header, dib, sizeof header);
  // A copy, because the picture belongs to the decoder, which is closed on return.
  return Bytes(dib, dib + sizeof header + static_cast<std::size_t>(header.biSizeImage));
}

struct DecodedJpeg {
  int width = 0;
  int height = 0;
  Bytes bgr;  // top-down rows, 3 bytes per pixel, no padding
};

// Width and height stay 0 when the header cannot be read, and bgr ends up empty when either step
// fails, so a caller checks both before comparing pixels.
DecodedJpeg decodeJpeg(const Bytes& jpeg) {
  DecodedJpeg image;
  tjhandle decoder = tjInitDecompress();
  int subsampling = 0;
  int colorspace = 0;
  if (tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &image.width, &image.height, &subsampling,
                          &colorspace) == 0) {
    image.bgr.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    // A pitch of width * 3 leaves no padding, unlike DIB rows, which are rounded up to 4 bytes: 37
    // pixels take 111 bytes here and 112 in a DIB.
    if (tjDecompress2(decoder, jpeg.data(), jpeg.size(), image.bgr.data(), image.width, image.width * 3, image.height,
                      TJPF_BGR, 0) != 0) {
      image.bgr.clear();
    }
  }
  tjDestroy(decoder);
  return image;
}

// PSNR of a decoded JPEG against the 24-bit bottom-up DIB it was made from.
double psnrAgainst(const DecodedJpeg& jpeg, const testsupport::DibImage& expected) {
  double squares = 0;
  for (int y = 0; y < expected.height; ++y) {
    const std::uint8_t* row = expected.rowFromTop(y);
    for (int i = 0; i < expected.width * 3; ++i) {
      // Both sides are in BGR order, so bytes compare index by index. The JPEG is indexed by the
      // expected size, so the caller must have checked that the two sizes agree.
      const double d = double(jpeg.bgr[static_cast<std::size_t>(y) * expected.width * 3 + i]) - row[i];
      squares += d * d;
    }
  }
  const double mse = squares / (double(expected.width) * expected.height * 3);
  // Identical pictures have an error of 0, which cannot be divided by; 99 dB stands for them.
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(PrincipalGenerationTest, BmpRunsWriteEveryStepUnderThePlainPositionWithTheDecodedPixels) {
  // Positions 5 to 16: the interval is rounded half to even.
  const struct {
    // Given to the run as text. 1.5 and 2.5 both round to 2 and 0.7 rounds to 1; 12 yields
    // position 5 alone, since 17 lies past the end.
    const char* interval;
    std::vector<int> positions;
  } cases[] = {
      {"1", {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"2.5", {5, 7, 9, 11, 13, 15}},
      {"1.5", {5, 7, 9, 11, 13, 15}},
      {"0.7", {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"5", {5, 10, 15}},
      {"12", {5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    // A new scene for each case, because a finished run leaves the window without a selected file.
    RunScene run;
    run.generate(c.interval);
    std::set<QString> expected;
    for (int position : c.positions) expected.insert(QStringLiteral("clip%1.bmp").arg(position));
    // The whole set is compared, so a file too many fails as surely as a missing one.
    EXPECT_EQ(filesIn(run.out()), expected);
    EXPECT_TRUE(run.messages().empty());
    for (int position : c.positions) {
      SCOPED_TRACE(position);
      const Bytes file =
          testsupport::readBytes((run.out() + QStringLiteral("/clip%1.bmp").arg(position)).toStdString());
      const Bytes dib = decodedFrame(run.aviPath(), position);
      ASSERT_FALSE(dib.empty());
      // A BMP file is a 14-byte file header followed by the packed DIB, so everything after byte
      // 14 must equal the decoder's bytes.
      ASSERT_EQ(file.size(), 14 + dib.size());
      EXPECT_EQ(file[0], 'B');
      EXPECT_EQ(file[1], 'M');
      EXPECT_TRUE(std::equal(dib.begin(), dib.end(), file.begin() + 14));
      // The rows are the file's own pixels, not only what our decoder says.
      const testsupport::DibImage fed = testsupport::handBuiltFrame(run.clip(), position - 5);
      // The rows begin at 54: the 14-byte file header plus the 40-byte BITMAPINFOHEADER. Position
      // 5 is the clip's frame 0, hence the position - 5.
      EXPECT_TRUE(std::equal(fed.bytes.begin(), fed.bytes.end(), file.begin() + 54));
    }
  }
}

TEST(PrincipalGenerationTest, AFileWithoutAFrameRectangleGivesFramesOfItsCodedSize) {
  testsupport::HandBuiltAvi clip = RunScene::defaultClip();
  clip.emptyRcFrame = true;
  RunScene run(clip);
  run.generate("11");  // positions 5 and 16
  EXPECT_EQ(filesIn(run.out()), (std::set<QString>{"clip5.bmp", "clip16.bmp"}));
  const Bytes file = testsupport::readBytes((run.out() + "/clip16.bmp").toStdString());
  // Position 16 less the start of 5 is frame 11, the clip's last.
  const testsupport::DibImage fed = testsupport::handBuiltFrame(clip, 11);
  // Must hold before the comparison below, which reads as many bytes from the file as the expected
  // picture has, with no bound of its own.
  ASSERT_EQ(file.size(), 54 + fed.bytes.size());
  EXPECT_TRUE(std::equal(fed.bytes.begin(), fed.bytes.end(), file.begin() + 54));
}

TEST(PrincipalGenerationTest, JpegRunsPadPositionsToTheDigitsOfTheLengthNotOfTheLastPosition) {
  testsupport::HandBuiltAvi clip = RunScene::defaultClip();
  // The length, 98, has two digits while the last position has three, which tells the two ways of
  // padding apart.
  clip.frames = 98;  // positions 5 to 102
  RunScene run(clip);
  run.chooseJpg(9);
  run.generate("1");
  std::set<QString> expected;
  for (int position = 5; position <= 102; ++position) {
    // Width 2 turns 5 into 05 and leaves 100 as it is; padding to the last position would give
    // 005.
    expected.insert(QStringLiteral("clip%1.jpg").arg(position, 2, 10, QLatin1Char('0')));
  }
  EXPECT_EQ(filesIn(run.out()), expected);
  EXPECT_TRUE(expected.count("clip05.jpg") && expected.count("clip100.jpg"));
  // The first position, one in the middle and the last.
  for (int position : {5, 50, 102}) {
    SCOPED_TRACE(position);
    const QString name = run.out() + QStringLiteral("/clip%1.jpg").arg(position, 2, 10, QLatin1Char('0'));
    const DecodedJpeg jpeg = decodeJpeg(testsupport::readBytes(name.toStdString()));
    ASSERT_EQ(jpeg.width, clip.width);
    ASSERT_EQ(jpeg.height, clip.height);
    ASSERT_FALSE(jpeg.bgr.empty());
    // Close to its own frame, and clearly closer to it than to its neighbours.
    const double own = psnrAgainst(jpeg, testsupport::handBuiltFrame(clip, position - 5));
    // 25 dB allows a mean squared error of about 206, or roughly 14 levels per byte.
    EXPECT_GT(own, 25.0);
    // These are frame indices, one below and one above position - 5. At position 5 the lower is -1
    // and at 102 the upper is 98, both outside 0 to 97 and skipped.
    for (int neighbour : {position - 6, position - 4}) {
      if (neighbour >= 0 && neighbour < clip.frames) {
        // A margin of 3 dB means about half the squared error. Without it a neighbouring frame
        // that looks much alike could pass the first check.
        EXPECT_GT(own, psnrAgainst(jpeg, testsupport::handBuiltFrame(clip, neighbour)) + 3.0) << neighbour;
      }
    }
  }
}

TEST(PrincipalGenerationTest, AFolderEndingWithASlashGetsNoSecondOneAndAnEmptyBaseNameLeavesThePosition) {
  const struct {
    bool jpg;
    // The default clip has 12 frames, so a JPEG position is padded to two digits; a BMP position
    // is not padded.
    const char* firstFile;
  } cases[] = {{false, "5.bmp"}, {true, "05.jpg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstFile);
    RunScene run;
    run.state().sPathDest = run.out() + "/";
    textBox(run.window(), "tNombre")->setText(QString());
    if (c.jpg) run.chooseJpg(5);
    // An interval as long as the clip leaves only the first position, so one file name shows the
    // whole pattern.
    run.generate("12");
    EXPECT_EQ(filesIn(run.out()), std::set<QString>{QString::fromLatin1(c.firstFile)});
  }
}

TEST(PrincipalGenerationTest, AfterARunTheWindowNeedsANewSelection) {
  RunScene run;
  // Read before the run, to show that this caption survives while the ones around it are cleared.
  const QString total = caption(run.window(), "lTot");
  run.generate("3");
  EXPECT_EQ(caption(run.window(), "lGenerando"), "Frames generados");
  EXPECT_EQ(caption(run.window(), "lFrames"), "");
  EXPECT_EQ(caption(run.window(), "lNombreAVI"), "");
  EXPECT_EQ(caption(run.window(), "lTot"), total);
  // Back to 1 from the 3 this run was given, while the base name stays.
  EXPECT_EQ(textBox(run.window(), "tCada")->text(), "1");
  EXPECT_EQ(textBox(run.window(), "tNombre")->text(), "clip");
  for (const char* name : {"tNombre", "tCada", "bGenerar", "tCalidad", "scrCalidad", "opBMP", "opJPG"}) {
    EXPECT_FALSE(control<QWidget>(run.window(), name)->isEnabled()) << name;
  }
  const WindowState& s = run.state();
  // The run lets go of its decoder, stream and file but keeps the path, which is why sAviFile is
  // still set below.
  EXPECT_EQ(s.hGetFrame, nullptr);
  EXPECT_EQ(s.hAviStream, nullptr);
  EXPECT_EQ(s.hAviFile, nullptr);
  EXPECT_EQ(s.oDib, nullptr);
  EXPECT_EQ(s.sAviFile, run.aviPath());
}

TEST(PrincipalGenerationTest, PositionsNearTheEndOfThirtyTwoBitsDoNotWrapAround) {
  testsupport::HandBuiltAvi clip = RunScene::defaultClip();
  // This is 7 below the largest signed 32-bit value, so twelve frames from here would end at
  // 2147483651, past it.
  clip.start = 2147483640u;
  RunScene run(clip);
  // The length as the window took it, which may be shorter than the clip's; what matters is that
  // the last position still fits.
  const std::int32_t nLength = run.state().nLength;
  ASSERT_GE(nLength, 1);
  // Added in 64 bits, so that the check itself cannot overflow.
  ASSERT_LE(std::int64_t{run.state().nStart} + nLength - 1, std::int64_t{2147483647});
  run.generate("1");
  std::set<QString> expected;
  // A 64-bit counter, since it ends one past the last position, which may already be beyond 32
  // bits.
  for (std::int64_t position = 2147483640; position < 2147483640 + nLength; ++position) {
    expected.insert(QStringLiteral("clip%1.bmp").arg(position));
  }
  EXPECT_EQ(filesIn(run.out()), expected);
  EXPECT_EQ(caption(run.window(), "lGenerando"), "Frames generados");
}

TEST(PrincipalGenerationTest, GuardsRefuseWithTheirMessageAndKeepTheControls) {
  const struct {
    const char* what;
    // 0.5 rounds half to even, so to 0, and 13 is one more than the clip's 12 frames.
    const char* interval;
    bool forgetFile;
    const char* message;
  } cases[] = {
      {"no file chosen", "1", true, "Elegir un fichero avi!"},
      {"interval rounding to 0", "0.5", false, "Error en numero de frames!"},
      {"interval above the length", "13", false, "Error en numero de frames!"},
      {"interval not a number", "abc", false, "Error en numero de frames!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunScene run;
    // Only the path is forgotten; the window still shows its file and keeps the button enabled, so
    // the click reaches the guard.
    if (c.forgetFile) run.state().sAviFile.clear();
    run.generate(c.interval);
    ASSERT_EQ(run.messages().size(), 1u);
    EXPECT_EQ(run.messages()[0].text, QString::fromLatin1(c.message));
    EXPECT_EQ(run.messages()[0].title, "Atencion");
    EXPECT_TRUE(filesIn(run.out()).empty());
    EXPECT_TRUE(control<QWidget>(run.window(), "bGenerar")->isEnabled());
    EXPECT_EQ(caption(run.window(), "lFrames"), "Frames: 12");
    // The handles are gone although the controls stay enabled, which is the state the next test
    // clicks in.
    EXPECT_EQ(run.state().hAviFile, nullptr);
    EXPECT_EQ(run.state().hAviStream, nullptr);
  }
}

TEST(PrincipalGenerationTest, AClickAfterAGuardFindsNoFileAndEndsWithTheGenerationError) {
  RunScene run;
  run.generate("0.5");
  // A valid interval this time, so it passes the guard and fails only when the file is asked for.
  run.generate("1");
  ASSERT_EQ(run.messages().size(), 2u);
  EXPECT_EQ(run.messages()[1].text, "Error al generar BMPs!");
  EXPECT_EQ(run.messages()[1].title, "Atencion");
  EXPECT_NE(run.state().nResult, 0);
  EXPECT_TRUE(filesIn(run.out()).empty());
  // The failed query is remembered: a later guard's message is followed by it again.
  run.generate("0.5");
  // The two from before, then the guard's own and the remembered error after it.
  ASSERT_EQ(run.messages().size(), 4u);
  EXPECT_EQ(run.messages()[2].text, "Error en numero de frames!");
  EXPECT_EQ(run.messages()[3].text, "Error al generar BMPs!");
}

TEST(PrincipalGenerationTest, AStreamWithoutADecoderIsReportedAndTheWindowReset) {
  testsupport::HandBuiltAvi clip = RunScene::defaultClip();
  // The same unknown code goes into both the stream's handler and its format, so neither can lead
  // to a decoder.
  clip.handler = clip.compression = testsupport::getLe32({'Q', 'Z', 'X', '9'}, 0);
  clip.chunkBody = [](int k) { return Bytes(40, static_cast<std::uint8_t>(k)); };
  RunScene run(clip);
  // The file opens and shows its length without a decoder; the lack of one comes out only when
  // generating.
  ASSERT_EQ(caption(run.window(), "lFrames"), "Frames: 12");
  // A marker, to show below that the refusal leaves this caption alone although it clears the
  // others.
  control<QLabel>(run.window(), "lGenerando")->setText("Generando 7");
  run.generate("1");
  ASSERT_EQ(run.messages().size(), 1u);
  EXPECT_EQ(run.messages()[0].text, "No se encuentra el codec de compresion!");
  EXPECT_EQ(run.messages()[0].title, "Atencion!");
  EXPECT_EQ(caption(run.window(), "lFrames"), "");
  EXPECT_EQ(caption(run.window(), "lNombreAVI"), "");
  EXPECT_EQ(caption(run.window(), "lGenerando"), "Generando 7");
  EXPECT_EQ(textBox(run.window(), "tCada")->text(), "1");
  EXPECT_FALSE(control<QWidget>(run.window(), "bGenerar")->isEnabled());
  EXPECT_EQ(run.state().hAviStream, nullptr);
  EXPECT_TRUE(filesIn(run.out()).empty());
}

TEST(PrincipalGenerationTest, FilesThatCannotBeWrittenAreNamedAndTheRunGoesOn) {
  const struct {
    bool jpg;
    std::vector<QString> texts;  // the messages of the first position
  } cases[] = {
      {false, {"Error al salvar %1/clip5.bmp"}},
      {true, {"No se pudo salvar en formato JPG", "Error al salvar %1/clip05.jpg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jpg ? "JPG" : "BMP");
    RunScene run;
    // A folder in the way of each file: each fails alone, and the run goes on to the next.
    for (const char* name : {"clip5", "clip10", "clip15", "clip05"}) {
      // clip5 is the name a BMP run gives position 5 and clip05 the padded one of a JPEG run, so
      // one list blocks both formats.
      ASSERT_TRUE(QDir(run.out()).mkdir(QString::fromLatin1(name) + (c.jpg ? ".jpg" : ".bmp")));
    }
    if (c.jpg) run.chooseJpg(7);
    run.generate("5");  // positions 5, 10, 15
    // Three positions fail, with one message each for BMP and two for JPEG, and one more closes
    // the run: 4 or 7 in all.
    ASSERT_EQ(run.messages().size(), 3 * c.texts.size() + 1);
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      // Only a text with a place marker takes the folder, because QString::arg warns when there is
      // none to fill.
      EXPECT_EQ(run.messages()[i].text, c.texts[i].contains("%1") ? c.texts[i].arg(run.out()) : c.texts[i]);
      EXPECT_EQ(run.messages()[i].title, "Atencion!");
    }
    // The last message about a file, at index 2 for BMP and 5 for JPEG. It names position 15, so
    // the earlier failures did not end the run.
    EXPECT_TRUE(run.messages()[3 * c.texts.size() - 1].text.endsWith(c.jpg ? "clip15.jpg" : "clip15.bmp"));
    // Nothing at all was written, and the run says so before its last caption.
    EXPECT_EQ(run.messages().back().text, "No se genero ningun frame!");
    EXPECT_EQ(run.messages().back().title, "Atencion");
    EXPECT_EQ(caption(run.window(), "lGenerando"), "Frames generados");
    // The blocking folders are still there, so this relies on filesIn counting files alone.
    EXPECT_TRUE(filesIn(run.out()).empty());
  }
}

TEST(PrincipalGenerationTest, AFailedFileIsShownBeforeAnyLaterFileIsWritten) {
  RunScene run;
  // A folder in the way of one file: that file alone fails.
  ASSERT_TRUE(QDir(run.out()).mkdir("clip10.bmp"));
  std::vector<QString> texts;
  std::set<QString> filesWhenShown;
  // Replaces the scene's handler with one that looks into the folder while the run waits for it to
  // return.
  platform::setMessageBoxHandler([&](const QString& text, const QString&, platform::MessageIcon) {
    texts.push_back(text);
    filesWhenShown = filesIn(run.out());
  });
  run.generate("5");  // positions 5, 10, 15
  EXPECT_EQ(texts, std::vector<QString>{"Error al salvar " + run.out() + "/clip10.bmp"});
  // clip15 is missing here but present at the end, so the run had not gone ahead while the message
  // was up.
  EXPECT_EQ(filesWhenShown, std::set<QString>{"clip5.bmp"});
  EXPECT_EQ(filesIn(run.out()), (std::set<QString>{"clip5.bmp", "clip15.bmp"}));
}

TEST(PrincipalGenerationTest, DuringARunTheWindowTakesNoInputAndACloseStopsItAfterTheFileBeingWritten) {
  RunScene run;
  // Every file fails alone, so a message box shows at each position mid-run.
  for (const char* name : {"clip5.bmp", "clip10.bmp", "clip15.bmp"}) ASSERT_TRUE(QDir(run.out()).mkdir(name));
  // Counted while the window is still open, so its own use of the library is included.
  const int libraryUsers = AVIFileInitCount();
  std::vector<QString> progress;
  bool stillOpenDuringRun = false;
  platform::setMessageBoxHandler([&](const QString& text, const QString&, platform::MessageIcon) {
    progress.push_back(caption(run.window(), "lGenerando") + " | " + text);
    // Only the first message acts, so the click, the key and the close all fall within the first
    // file.
    if (progress.size() == 1) {
      QTest::mouseClick(control<QWidget>(run.window(), "opJPG"), Qt::LeftButton);
      QTest::keyClick(textBox(run.window(), "tNombre"), Qt::Key_X);
      run.window().close();
      // Looked at straight after close(), while the run is still on the stack: the window must
      // hold the request back until then.
      stillOpenDuringRun = run.window().isVisible();
    }
  });
  run.generate("5");
  // The close came during the first file's message: no later file was started.
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_TRUE(progress[0].endsWith("clip5.bmp"));
  EXPECT_TRUE(stillOpenDuringRun);
  // Neither the click nor the key reached the window.
  EXPECT_EQ(textBox(run.window(), "tNombre")->text(), "clip");
  EXPECT_TRUE(control<QRadioButton>(run.window(), "opBMP")->isChecked());
  // The close asked for mid-run came once the run had stopped, and unloaded the window.
  EXPECT_FALSE(run.window().isVisible());
  // One user fewer: the closed window has given up its own hold on the library.
  EXPECT_EQ(AVIFileInitCount(), libraryUsers - 1);
}

}  // namespace
