#pragma once

// A window with a hand-built clip chosen in it, ready for "Generar", and the small verbs the run
// tests share.

#include "app/Principal.h"
#include "tests/app/DialogDouble.h"
#include "tests/app/PrincipalTestAccess.h"
#include "tests/support/AviBuilder.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <set>
#include <vector>

inline void click(Principal& window, const char* name) {
  QTest::mouseClick(control<QWidget>(window, name), Qt::LeftButton);
}

inline QString caption(Principal& window, const char* name) { return control<QLabel>(window, name)->text(); }

inline QLineEdit* textBox(Principal& window, const char* name) { return control<QLineEdit>(window, name); }

// The files of `folder`, by name.
inline std::set<QString> filesIn(const QString& folder) {
  const QStringList names = QDir(folder).entryList(QDir::Files);
  return {names.begin(), names.end()};
}

// A scene with a hand-built clip (odd width, exact pixels) chosen in an open window; the run
// writes into `out`, a folder of the scene's current folder.
class RunScene {
 public:
  explicit RunScene(testsupport::HandBuiltAvi clip = defaultClip()) : clip_(clip) {
    aviPath_ = scene_.workA() + "/clip.avi";
    testsupport::writeBytes(aviPath_.toStdString(), testsupport::buildAvi(clip_).bytes);
    out_ = scene_.workA() + "/out";
    QDir().mkpath(out_);
    window_ = openWindow();
    dialogs_.choose(aviPath_);
    click(*window_, "bElegir");
    PrincipalTestAccess::state(*window_).sPathDest = out_;
  }

  static testsupport::HandBuiltAvi defaultClip() {
    testsupport::HandBuiltAvi clip;
    clip.width = 33;
    clip.height = 17;
    clip.frames = 12;
    clip.start = 5;
    return clip;
  }

  Principal& window() { return *window_; }
  WindowState& state() { return PrincipalTestAccess::state(*window_); }
  const testsupport::HandBuiltAvi& clip() const { return clip_; }
  const QString& aviPath() const { return aviPath_; }
  const QString& out() const { return out_; }
  const std::vector<ShownMessage>& messages() const { return scene_.messages(); }
  DialogDouble& dialogs() { return dialogs_; }

  void chooseJpg(int quality) {
    click(*window_, "opJPG");
    textBox(*window_, "tCalidad")->setText(QString::number(quality));
  }
  void generate(const QString& interval) {
    textBox(*window_, "tCada")->setText(interval);
    click(*window_, "bGenerar");
  }

 private:
  VolumeScene scene_;
  DialogDouble dialogs_;
  testsupport::HandBuiltAvi clip_;
  QString aviPath_;
  QString out_;
  std::unique_ptr<Principal> window_;
};

