/*
 * Starts the program: raises the open-file limit, sets up the application, then shows one window
 * and runs the event loop until it ends.
 */
#include "app/Principal.h"
#include "app/Translations.h"
#include "run/OpenFileLimit.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
  raiseOpenFileLimit();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Cinestrip"));
  QApplication::setApplicationVersion(QStringLiteral("1.00"));
  QApplication::setDesktopFileName(QStringLiteral("cinestrip"));
  // The result is ignored: without the catalogue Qt's texts simply stay English.
  installSpanishQtTranslations(app);

  Principal window;
  QApplication::setWindowIcon(window.windowIcon());
  window.show();
  return app.exec();
}
