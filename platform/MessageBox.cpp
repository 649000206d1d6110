#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace platform {
namespace {

MessageBoxHandler& installedHandler() {
  static MessageBoxHandler handler;
  return handler;
}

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

void MsgBox(const QString& text, const QString& title, MessageIcon icon) {
  if (const auto& handler = installedHandler()) {
    handler(text, title, icon);
    return;
  }
  QMessageBox box(toQtIcon(icon), title, QString(), QMessageBox::Ok, QApplication::activeWindow());
  // File names in messages are shown as they stand, never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  box.exec();
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler) {
  return std::exchange(installedHandler(), std::move(handler));
}

}  // namespace platform
