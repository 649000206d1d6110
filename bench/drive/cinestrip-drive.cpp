// cinestrip-drive: one whole run of the real window, driven as a user would drive it, for
// benchmarks and scripted checks.
//
//   cinestrip-drive AVI DEST [--name BASE] [--every N] [--jpg QUALITY]
//
// Chooses AVI in the open dialog (answered here instead of by a person), opens DEST in the
// folder list, types the interval, base name and quality into their boxes (moving the focus
// on, so the window corrects them as it would), picks the format and presses "Generar".
// Every message box is printed as "title: text" on standard error; the final progress caption
// on standard output. Exit status 0 when the run reached "Frames generados", 1 otherwise,
// 2 for a wrong command line.

#include "app/DriveList.h"
#include "app/FolderList.h"
#include "app/Principal.h"
#include "app/Translations.h"
#include "platform/CommonDialogs.h"
#include "platform/FileDialogRecord.h"
#include "platform/MessageBox.h"
#include "platform/Volumes.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <optional>

namespace {

struct Options {
  QString avi;
  QString dest;
  std::optional<QString> name;
  std::optional<QString> every;
  std::optional<QString> jpgQuality;
};

std::optional<Options> parseOptions(const QStringList& args) {
  Options options;
  QStringList positional;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& arg = args[i];
    std::optional<QString>* target = arg == "--name"    ? &options.name
                                     : arg == "--every" ? &options.every
                                     : arg == "--jpg"   ? &options.jpgQuality
                                                        : nullptr;
    if (target == nullptr) {
      positional.push_back(arg);
      continue;
    }
    if (++i == args.size()) return std::nullopt;
    *target = args[i];
  }
  if (positional.size() != 2) return std::nullopt;
  options.avi = QFileInfo(positional[0]).absoluteFilePath();
  options.dest = QFileInfo(positional[1]).absoluteFilePath();
  return options;
}

template <typename T>
T* control(Principal& window, const char* name) {
  return window.findChild<T*>(QString::fromLatin1(name));
}

void click(Principal& window, const char* name) {
  QTest::mouseClick(control<QWidget>(window, name), Qt::LeftButton);
}

// Replaces a text box's text by typing, as a user does after clicking into it.
void typeInto(Principal& window, const char* name, const QString& text) {
  QLineEdit* box = control<QLineEdit>(window, name);
  click(window, name);
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);
  QTest::keyClicks(box, text);
}

// The dialog's answer: the AVI file, confirmed.
void answerDialogsWith(const QString& avi) {
  platform::setFileDialogHandler([avi](platform::FileDialogKind, OPENFILENAMEA& record) -> std::int32_t {
    platform::FileDialogAnswer answer;
    answer.files = QStringList{avi};
    answer.filterIndex = 0;
    return platform::writeFileDialogAnswer(record, answer) ? 1 : 0;
  });
}

void printMessageBoxes() {
  platform::setMessageBoxHandler([](const QString& text, const QString& title, platform::MessageIcon) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(QString(text).replace("\r\n", "\n")));
  });
}

// Opens DEST through the drive list and the folder list; false when the window refused it.
bool openDestination(Principal& window, const QString& dest) {
  const std::vector<platform::Volume> volumes = platform::mountedVolumes();
  const platform::Volume* volume = platform::volumeHolding(volumes, dest);
  if (volume == nullptr) return false;
  control<DriveList>(window, "cmbDriveDest")->setDrive(volume->rootPath);
  auto* folders = control<FolderList>(window, "lbPathDest");
  return folders->setPath(QDir::cleanPath(dest)) && folders->path() == QDir::cleanPath(dest);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  installSpanishQtTranslations(app);
  const std::optional<Options> options = parseOptions(QApplication::arguments());
  if (!options) {
    std::fprintf(stderr, "usage: cinestrip-drive AVI DEST [--name BASE] [--every N] [--jpg QUALITY]\n");
    return 2;
  }
  printMessageBoxes();
  answerDialogsWith(options->avi);

  Principal window;
  window.show();
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) return 1;

  click(window, "bElegir");
  if (!openDestination(window, options->dest)) {
    std::fprintf(stderr, "cinestrip-drive: the folder list did not open %s\n", qPrintable(options->dest));
    return 1;
  }
  if (options->every) typeInto(window, "tCada", *options->every);
  if (options->name) typeInto(window, "tNombre", *options->name);
  if (options->jpgQuality) {
    click(window, "opJPG");
    typeInto(window, "tCalidad", *options->jpgQuality);
  }
  // Pressing the button moves the focus, so the last text box is corrected first.
  click(window, "bGenerar");

  const QString progress = control<QLabel>(window, "lGenerando")->text();
  std::printf("%s\n", qPrintable(progress));
  return progress == QStringLiteral("Frames generados") ? 0 : 1;
}
