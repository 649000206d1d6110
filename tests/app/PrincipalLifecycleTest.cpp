// Loading and unloading the window: the AVI library's life follows the window's.

#include "app/Principal.h"
#include "platform/mAVIDecs.h"
#include "tests/app/PrincipalTestAccess.h"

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
    const int before = AVIFileInitCount();
    std::unique_ptr<Principal> window = openWindow();
    EXPECT_EQ(AVIFileInitCount(), before + 1);
    close(*window);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(AVIFileInitCount(), before);
    window.reset();  // the library is not shut down a second time
    EXPECT_EQ(AVIFileInitCount(), before);
  }
}

TEST(PrincipalLifecycleTest, DestroyingAnOpenWindowUnloadsIt) {
  VolumeScene scene;
  const int before = AVIFileInitCount();
  auto window = std::make_unique<Principal>();
  EXPECT_EQ(AVIFileInitCount(), before + 1);
  window.reset();
  EXPECT_EQ(AVIFileInitCount(), before);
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

  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  lGenerando->installEventFilter(&counter);
  lGenerando->setText(QStringLiteral("Generando 10"));
  lGenerando->repaint();
  EXPECT_EQ(counter.paints, 1) << "painted before returning, without the event loop";
  lGenerando->removeEventFilter(&counter);
}

}  // namespace
