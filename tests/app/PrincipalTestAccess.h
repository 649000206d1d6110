#pragma once

// Reaches into the window for what selection would set up, and builds the scene the window
// tests run in: a volume list of temporary folders, one of which has vanished.

#include "app/Principal.h"
#include "platform/MessageBox.h"
#include "platform/Volumes.h"
#include "tests/app/QtPrinters.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

struct PrincipalTestAccess {
  static WindowState& state(Principal& window) { return window.s_; }
};

// One message box that the window would have shown.
struct ShownMessage {
  QString text;
  QString title;
  platform::MessageIcon icon;
};

// Three volumes made of temporary folders: A (holding the current folder, A/work), B, and a
// third whose mount point is gone. The process's current folder is A/work while it lives.
class VolumeScene {
 public:
  VolumeScene();
  ~VolumeScene();

  QString rootA() const { return base_.filePath("volA"); }
  QString workA() const { return base_.filePath("volA/work"); }
  QString rootB() const { return base_.filePath("volB"); }
  QString rootGone() const { return base_.filePath("volGone"); }

  // Messages shown since the scene was made.
  const std::vector<ShownMessage>& messages() const { return *messages_; }

 private:
  QTemporaryDir temp_;
  QDir base_;
  QString previousCwd_;
  std::shared_ptr<std::vector<ShownMessage>> messages_;
  platform::VolumeLister previousLister_;
  platform::MessageBoxHandler previousHandler_;
};

// A window on the scene, shown and active, so that clicks and keys move the focus for real.
std::unique_ptr<Principal> openWindow();

// The control named `name` of `window`.
template <typename T>
T* control(Principal& window, const char* name) {
  return window.findChild<T*>(QString::fromLatin1(name));
}

// Enables what a successful selection enables, with a stream of `nLength` frames.
void pretendFileOpened(Principal& window, int nLength);
