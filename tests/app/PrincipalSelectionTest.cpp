// "Elegir AVI...": the dialog it sends, what a chosen file shows, a cancel, a file that fails.

#include "run/DefaultBaseName.h"
#include "app/Principal.h"
#include "avi/mAVIDecs.h"
#include "platform/CommonDialogs.h"
#include "tests/app/DialogDouble.h"
#include "tests/app/PrincipalTestAccess.h"
#include "tests/support/AviBuilder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every control the run depends on, the two quality controls included. A failed selection must
// turn off all seven, while a good one leaves the quality pair off because it selects BMP.
const char* const kGenerationControls[] = {"tNombre", "tCada", "bGenerar", "tCalidad", "scrCalidad", "opBMP", "opJPG"};

void click(Principal& window, const char* name) {
  QTest::mouseClick(control<QWidget>(window, name), Qt::LeftButton);
}

// The name must be that of a QLabel in the window, since the result of the lookup is used without
// a null check.
QString caption(Principal& window, const char* name) { return control<QLabel>(window, name)->text(); }

// A hand-built file of `frames` frames in the scene's current folder.
QString writeClip(const VolumeScene& scene, const QString& name, int frames) {
  // Only the frame count is set here; the rest keeps the builder's defaults. A count of 0 is
  // allowed and gives a stream that opens but has no frames.
  testsupport::HandBuiltAvi avi;
  avi.frames = frames;
  const QString path = scene.workA() + "/" + name;
  testsupport::writeBytes(path.toStdString(), testsupport::buildAvi(avi).bytes);
  return path;
}

// The cut is at the first dot of the whole path, not of the file name, and then runs back to the
// nearest '/', '\' or ':'. In "/home/ana/my.videos/clip.avi" the first dot follows "my", so the
// name is "my". A path with no dot, or with its first dot right after a separator, gives an empty
// name.
TEST(DefaultBaseNameTest, RunBeforeTheFirstDotOfThePathBackToASeparator) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/home/ana/videos/clip.avi", "clip"},
      {"/home/ana/videos/clip.final.avi", "clip"},
      {"/home/ana/my.videos/clip.avi", "my"},
      {"C:\\Videos\\clip.avi", "clip"},
      {"C:\\my.videos\\clip.avi", "my"},
      {"D:clip.avi", "clip"},
      {"/home/ana/.clip.avi", ""},
      {"/home/ana/clip", ""},
      {"", ""},
      {"clip.avi", "clip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(defaultBaseName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name));
  }
}

TEST(PrincipalSelectionTest, SendsTheOpenDialogWithPreviewForAviFiles) {
  VolumeScene scene;
  DialogDouble dialogs;
  auto window = openWindow();
  // The answer is queued before the click, because the dialog is asked for and answered while the
  // click is being handled.
  dialogs.cancel();
  click(*window, "bElegir");
  ASSERT_EQ(dialogs.sent().size(), 1u);
  const SentDialog& sent = dialogs.sent()[0];
  EXPECT_EQ(sent.kind, platform::FileDialogKind::OpenPreview);
  EXPECT_EQ(sent.structSize, 76u);
  // The length is given because the filter holds NULs and a plain literal would stop at the first.
  // It adds up as 12 characters, a NUL, 5 characters and two closing NULs, 20 in all.
  EXPECT_EQ(sent.filter, std::string("Ficheros AVI\0*.avi\0\0", 20));
  EXPECT_EQ(sent.flags, 0x1004u);
  EXPECT_EQ(sent.title, "Abrir fichero AVI");
  EXPECT_EQ(sent.maxFile, 1024u);
  EXPECT_EQ(sent.file, "");
  // Modal over the window itself.
  EXPECT_EQ(platform::windowFromHandle(sent.owner), window.get());
}

TEST(PrincipalSelectionTest, AChosenFileShowsItsFramesTotalPathAndBaseNameWithBmpSelected) {
  VolumeScene scene;
  DialogDouble dialogs;
  const QString path = writeClip(scene, "clip.final.avi", 25);
  auto window = openWindow();
  // JPG chosen before: a new selection goes back to BMP with the quality controls off.
  pretendFileOpened(*window, 100);
  // This click counts only because pretendFileOpened has enabled opJPG; a disabled button ignores
  // the mouse.
  click(*window, "opJPG");
  // Without JPG really selected here, the later check on opBMP would pass even if the selection
  // never touched the format.
  ASSERT_TRUE(control<QRadioButton>(*window, "opJPG")->isChecked());
  // Set before the dialog so that the total has to be worked out from an interval already in the
  // box, and a fractional one.
  control<QLineEdit>(*window, "tCada")->setText("2.5");

  dialogs.choose(path);
  click(*window, "bElegir");

  EXPECT_EQ(caption(*window, "lFrames"), "Frames: 25");
  EXPECT_EQ(caption(*window, "lTot"), "Total: 11");  // floor(25 / 2.5) + 1
  EXPECT_EQ(caption(*window, "lNombreAVI"), path);
  // The name stops at the first dot, so "final" goes as well as the extension.
  EXPECT_EQ(control<QLineEdit>(*window, "tNombre")->text(), "clip");
  EXPECT_EQ(control<QLineEdit>(*window, "tCada")->text(), "2.5");
  for (const char* name : {"tCada", "tNombre", "bGenerar", "opBMP", "opJPG"}) {
    EXPECT_TRUE(control<QWidget>(*window, name)->isEnabled()) << name;
  }
  EXPECT_TRUE(control<QRadioButton>(*window, "opBMP")->isChecked());
  EXPECT_FALSE(control<QWidget>(*window, "tCalidad")->isEnabled());
  EXPECT_FALSE(control<QWidget>(*window, "scrCalidad")->isEnabled());
  const WindowState& s = PrincipalTestAccess::state(*window);
  EXPECT_EQ(s.sAviFile, path);
  EXPECT_NE(s.hAviFile, nullptr);
  EXPECT_NE(s.hAviStream, nullptr);
  EXPECT_EQ(s.nStart, 0);
  EXPECT_EQ(s.nLength, 25);
  EXPECT_TRUE(scene.messages().empty());
}

TEST(PrincipalSelectionTest, ACancelKeepsTheHeldSelectionAndLeavesTheCancelValue) {
  VolumeScene scene;
  DialogDouble dialogs;
  const QString path = writeClip(scene, "clip.avi", 12);
  auto window = openWindow();
  dialogs.choose(path);
  click(*window, "bElegir");
  const WindowState& s = PrincipalTestAccess::state(*window);
  // A bare pointer, kept to show after the cancel that the window still holds this same stream.
  const PAVISTREAM held = s.hAviStream.get();

  dialogs.cancel();
  click(*window, "bElegir");
  // An assertion that ends the test, since the next check indexes the second dialog.
  ASSERT_EQ(dialogs.sent().size(), 2u);
  // The second dialog starts on the file chosen before.
  EXPECT_EQ(QString::fromStdString(dialogs.sent()[1].file), path);
  // The cancel value is a string of one NUL character, not an empty one. Its length is 1, so
  // isEmpty() is false, and code that tests the path for emptiness does not notice a cancel.
  EXPECT_EQ(s.sAviFile, QString(QChar(0)));
  EXPECT_FALSE(s.sAviFile.isEmpty());
  EXPECT_EQ(s.hAviStream.get(), held);
  // The same pointer alone would not show that the stream is still open; a released one would
  // answer -1 here.
  EXPECT_EQ(AVIStreamLength(held), 12);
  EXPECT_EQ(caption(*window, "lFrames"), "Frames: 12");
  EXPECT_EQ(caption(*window, "lNombreAVI"), path);
  EXPECT_TRUE(control<QWidget>(*window, "bGenerar")->isEnabled());
}

TEST(PrincipalSelectionTest, ANewSelectionLetsGoOfTheOneStillHeld) {
  VolumeScene scene;
  DialogDouble dialogs;
  auto window = openWindow();
  // The two clips differ in length, 12 and 7 frames, so a length read later tells which of them is
  // held.
  dialogs.choose(writeClip(scene, "first.avi", 12));
  click(*window, "bElegir");
  const WindowState& s = PrincipalTestAccess::state(*window);
  // Both handles are noted as bare pointers that own nothing, so they do not keep the first file
  // open. They are used after the release on purpose, which relies on the AVI calls answering a
  // stale handle with an error.
  const PAVIFILE firstFile = s.hAviFile.get();
  const PAVISTREAM firstStream = s.hAviStream.get();

  dialogs.choose(writeClip(scene, "second.avi", 7));
  click(*window, "bElegir");
  EXPECT_EQ(AVIStreamLength(firstStream), -1);  // released, not leaked
  AVIFILEINFOA info{};
  // The file handle is checked apart from the stream, as each is held and released on its own.
  EXPECT_EQ(AVIFileInfo(firstFile, &info, sizeof info), AVIERR_BADHANDLE);
  EXPECT_EQ(AVIStreamLength(s.hAviStream.get()), 7);
  EXPECT_EQ(caption(*window, "lFrames"), "Frames: 7");
  EXPECT_EQ(control<QLineEdit>(*window, "tNombre")->text(), "second");
}

TEST(PrincipalSelectionTest, AFileThatCannotBeOpenedIsNamedAndTheControlsGoOff) {
  VolumeScene scene;
  DialogDouble dialogs;
  const QString good = writeClip(scene, "clip.avi", 12);
  const QString bad = scene.workA() + "/notes.avi";
  // The file exists and has 600 bytes, but they are all 'x' and carry no RIFF header, so it is the
  // opening as an AVI that fails.
  testsupport::writeBytes(bad.toStdString(), std::vector<std::uint8_t>(600, 'x'));
  auto window = openWindow();
  // A good file comes first so that there are texts and handles for the failure to keep or drop.
  dialogs.choose(good);
  click(*window, "bElegir");

  dialogs.choose(bad);
  click(*window, "bElegir");
  ASSERT_EQ(scene.messages().size(), 1u);
  EXPECT_EQ(scene.messages()[0].text, "Error al trabajar con el fichero:\r\n" + bad);
  EXPECT_EQ(scene.messages()[0].title, "Atencion");
  EXPECT_EQ(scene.messages()[0].icon, platform::MessageIcon::None);
  for (const char* name : kGenerationControls) EXPECT_FALSE(control<QWidget>(*window, name)->isEnabled()) << name;
  // The earlier selection's texts stay; its handles do not.
  EXPECT_EQ(caption(*window, "lFrames"), "Frames: 12");
  EXPECT_EQ(caption(*window, "lNombreAVI"), good);
  EXPECT_EQ(control<QLineEdit>(*window, "tNombre")->text(), "clip");
  const WindowState& s = PrincipalTestAccess::state(*window);
  EXPECT_EQ(s.hAviFile, nullptr);
  EXPECT_EQ(s.hAviStream, nullptr);
  // The path is that of the refused file although nothing is open, so sAviFile does not tell
  // whether a file is held; the handles do.
  EXPECT_EQ(s.sAviFile, bad);
}

TEST(PrincipalSelectionTest, AStreamWithoutFramesIsShownAndThenRefusedByGenerar) {
  VolumeScene scene;
  DialogDouble dialogs;
  auto window = openWindow();
  dialogs.choose(writeClip(scene, "empty.avi", 0));
  click(*window, "bElegir");
  EXPECT_EQ(caption(*window, "lFrames"), "Frames: 0");
  // The total is the quotient rounded down plus one, so 0 frames still give 0 + 1 = 1.
  EXPECT_EQ(caption(*window, "lTot"), "Total: 1");
  // An empty stream counts as a good selection and leaves the button on. The refusal comes only
  // from the click on it, with a message.
  ASSERT_TRUE(control<QWidget>(*window, "bGenerar")->isEnabled());
  click(*window, "bGenerar");
  ASSERT_EQ(scene.messages().size(), 1u);
  EXPECT_EQ(scene.messages()[0].text, "Error en numero de frames!");
}

}  // namespace
