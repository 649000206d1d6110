// Loading and unloading the window: the AVI library's life follows the window's.

#include "app/Principal.h"
#include "avi/mAVIDecs.h"
#include "tests/app/PrincipalTestAccess.h"
#include "tests/support/AviBuilder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Closes the window by the press of "Salir".
void pressSalir(Principal& window) { QTest::mouseClick(control<QPushButton>(window, "bSalir"), Qt::LeftButton); }

// Closes the window the way the window manager's close box does.
void useCloseBox(Principal& window) {
  // The event goes to the QWindow, where the platform would deliver it, not straight to the
  // widget. windowHandle() is null until the native window exists, so this needs a window that has
  // been shown.
  QCloseEvent event;
  event.setAccepted(false);
  QApplication::sendEvent(window.windowHandle(), &event);
}

TEST(PrincipalLifecycleTest, LoadingStartsTheLibraryAndEitherWayOfClosingEndsIt) {
  const std::pair<const char*, std::function<void(Principal&)>> closers[] = {
      {"Salir", pressSalir}, {"close box", useCloseBox}};
  for (const auto& [how, close] : closers) {
    SCOPED_TRACE(how);
    VolumeScene scene;
    // Counts are compared with this baseline and not with 0, so initialisations made elsewhere in
    // the process do not matter.
    const int before = AVIFileInitCount();
    std::unique_ptr<Principal> window = openWindow();
    EXPECT_EQ(AVIFileInitCount(), before + 1);
    close(*window);
    // Closing hides the window but does not delete it, so the object can still be asked, and the
    // reset below runs its destructor on a window already unloaded.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(AVIFileInitCount(), before);
    window.reset();  // the library is not shut down a second time
    EXPECT_EQ(AVIFileInitCount(), before);
  }
}

TEST(PrincipalLifecycleTest, DestroyingAnOpenWindowUnloadsIt) {
  VolumeScene scene;
  const int before = AVIFileInitCount();
  // Built without openWindow: the constructor alone has to start the library, and the reset runs
  // the destructor with no close before it.
  auto window = std::make_unique<Principal>();
  EXPECT_EQ(AVIFileInitCount(), before + 1);
  window.reset();
  EXPECT_EQ(AVIFileInitCount(), before);
}

TEST(PrincipalLifecycleTest, UnloadingLetsGoOfAnOpenFileStreamAndDecoderFirst) {
  VolumeScene scene;
  const QString path = scene.workA() + "/clip.avi";
  testsupport::HandBuiltAvi tiny;
  tiny.width = 2;
  tiny.height = 2;
  tiny.frames = 3;
  testsupport::writeBytes(path.toStdString(), testsupport::buildAvi(tiny).bytes);
  const int before = AVIFileInitCount();
  std::unique_ptr<Principal> window = openWindow();
  WindowState& s = PrincipalTestAccess::state(*window);

  // What a selection and the start of a run would hold.
  PAVIFILE openedFile = nullptr;
  PAVISTREAM openedStream = nullptr;
  ASSERT_EQ(AVIFileOpen(&openedFile, path.toUtf8().constData(), OF_SHARE_DENY_WRITE, nullptr), 0);
  // From here the window's state owns the file, and likewise the stream and the decoder below.
  // Each is opened from the one before it, so the order of these calls is fixed.
  s.hAviFile.reset(openedFile);
  ASSERT_EQ(AVIFileGetStream(s.hAviFile.get(), &openedStream, streamtypeVIDEO, 0), 0);
  s.hAviStream.reset(openedStream);
  ASSERT_EQ(AVIStreamLength(s.hAviStream.get()), 3);
  BITMAPINFOHEADER wanted{};
  wanted.biSize = 40;
  wanted.biWidth = 2;
  wanted.biHeight = 2;
  wanted.biPlanes = 1;
  wanted.biBitCount = 24;
  // Each row of 2 pixels takes 6 bytes at 24 bits, padded to 8, and 2 rows make 16.
  wanted.biSizeImage = 16;
  s.hGetFrame.reset(AVIStreamGetFrameOpen(s.hAviStream.get(), &wanted));
  ASSERT_NE(s.hGetFrame, nullptr);
  ASSERT_NE(AVIStreamGetFrame(s.hGetFrame.get(), 0), nullptr);
  // Plain copies, since the close empties the owning pointers; they serve only to ask the library
  // about handles it has let go of.
  const PAVIFILE file = s.hAviFile.get();
  const PAVISTREAM stream = s.hAviStream.get();
  const PGETFRAME decoder = s.hGetFrame.get();

  pressSalir(*window);
  EXPECT_EQ(s.hAviFile, nullptr);
  EXPECT_EQ(s.hAviStream, nullptr);
  EXPECT_EQ(s.hGetFrame, nullptr);
  EXPECT_EQ(AVIFileInitCount(), before);
  // The released handles lead nowhere any more.
  AVIFILEINFOA info{};
  EXPECT_NE(AVIFileInfo(file, &info, sizeof info), 0);
  EXPECT_EQ(AVIStreamLength(stream), -1);
  EXPECT_EQ(AVIStreamGetFrame(decoder, 0), nullptr);
}

TEST(PrincipalLifecycleTest, LoadEmptiesTheInformationTexts) {
  VolumeScene scene;
  std::unique_ptr<Principal> window = openWindow();
  for (const char* name : {"lFrames", "lTot", "lNombreAVI", "lGenerando"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(control<QLabel>(*window, name)->text().isEmpty());
  }
}

TEST(PrincipalLifecycleTest, ProgressLabelRepaintsAtOnce) {
  VolumeScene scene;
  std::unique_ptr<Principal> window = openWindow();
  auto* lGenerando = control<QLabel>(*window, "lGenerando");

  // Counts the paint events on their way to the label. Returning false passes each one on, so the
  // label still paints itself.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  lGenerando->installEventFilter(&counter);
  lGenerando->setText(QStringLiteral("Generando 10"));
  // A plain setText leaves the painting to the event loop, which does not run here, so the single
  // paint counted is repaint's own.
  lGenerando->repaint();
  EXPECT_EQ(counter.paints, 1) << "painted before returning, without the event loop";
  lGenerando->removeEventFilter(&counter);
}

}  // namespace
