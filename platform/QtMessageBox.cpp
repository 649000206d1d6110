#include "platform/MessageBoxShower.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {
namespace {

QMessageBox::Icon toQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void showMessageBox(const QString& text, const QString& title, MessageIcon icon) {
  QMessageBox box(toQtIcon(icon), title, QString(), QMessageBox::Ok, QApplication::activeWindow());
  // File names in messages are shown as they stand, never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  box.exec();
}

}  // namespace platform
