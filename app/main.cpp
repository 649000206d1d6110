#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Cinestrip"));
  QApplication::setApplicationVersion(QStringLiteral("1.00"));
  QWidget window;
  window.setWindowTitle(QStringLiteral("Cinestrip"));
  window.show();
  return app.exec();
}
