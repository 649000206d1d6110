/*
 * Sets up and takes down the surroundings of the window tests. The scene makes temporary folders,
 * moves the process into one of them and replaces the global volume lister and message box
 * handler, so it must exist before the window is opened. Messages then land in a list the tests
 * read instead of on the screen.
 */
#include "tests/app/PrincipalTestAccess.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

VolumeScene::VolumeScene() : base_(temp_.path()), messages_(std::make_shared<std::vector<ShownMessage>>()) {
  for (const char* folder : {"volA/work/alpha", "volA/work/Beta", "volA/work/gamma", "volA/other", "volB/inside"}) {
    EXPECT_TRUE(base_.mkpath(QString::fromLatin1(folder))) << folder;
  }
  previousCwd_ = QDir::currentPath();
  EXPECT_TRUE(QDir::setCurrent(workA()));

  const std::vector<platform::Volume> volumes = {
      {rootA(), QStringLiteral("DISCO_A"), workA()},
      {rootB(), QString(), rootB()},
      {rootGone(), QStringLiteral("USB"), rootGone()},
  };
  // The previous lister is kept, as the setting is global and the destructor has to put it back.
  previousLister_ = platform::setVolumeLister([volumes] { return volumes; });
  previousHandler_ = platform::setMessageBoxHandler(
      [messages = messages_](const QString& text, const QString& title, platform::MessageIcon icon) {
        // The handler shares ownership of the list, so the list lives as long as either needs it.
        messages->push_back({text, title, icon});
      });
}

VolumeScene::~VolumeScene() {
  platform::setMessageBoxHandler(previousHandler_);
  platform::setVolumeLister(previousLister_);
  // Runs before the members are destroyed, so the process has left the temporary folder when it is
  // deleted.
  QDir::setCurrent(previousCwd_);
}

std::unique_ptr<Principal> openWindow() {
  auto window = std::make_unique<Principal>();
  window->show();
  window->activateWindow();
  // Waited for at length: under heavy load the first activation can take seconds.
  EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), 60000));
  return window;
}

void pretendFileOpened(Principal& window, int nLength) {
  // Only the length is set; no file or stream is opened.
  PrincipalTestAccess::state(window).nLength = nLength;
  for (const char* name : {"tCada", "tNombre"}) control<QLineEdit>(window, name)->setEnabled(true);
  control<QPushButton>(window, "bGenerar")->setEnabled(true);
  for (const char* name : {"opBMP", "opJPG"}) control<QRadioButton>(window, name)->setEnabled(true);
}
