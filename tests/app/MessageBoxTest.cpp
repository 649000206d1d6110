/*
 * Checks both ways MsgBox can deliver a message: in a real modal QMessageBox and through a handler
 * installed in its place. The modal box holds up its caller until it is closed, so the first test
 * queues answerNextBox beforehand, which reads the box from inside its event loop and presses OK.
 */
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct SeenBox {
  bool seen = false;
  QString text;
  QString title;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Reads the real modal box once it is up, then presses its OK button.
void answerNextBox(SeenBox& seen) {
  // A zero timer fires when an event loop next turns, here the box's own. The caller's `seen` is
  // held by reference and must outlive it.
  QTimer::singleShot(0, [&seen] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) continue;
      seen = {true, box->text(), box->windowTitle(), box->textFormat(), box->icon()};
      box->button(QMessageBox::Ok)->click();
      return;
    }
  });
}

}  // namespace

TEST(MessageBoxTest, TheRealBoxShowsFileNamesAsPlainText) {
  SeenBox seen;
  answerNextBox(seen);
  // As rich text the <b> tags would vanish from the name shown.
  const QString text = QStringLiteral("File does not exist:\r\n/v/<b>clip</b>.bmp");
  platform::MsgBox(text, QStringLiteral("Cinestrip"), platform::MessageIcon::Error);

  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.text, text);
  EXPECT_EQ(seen.title, QStringLiteral("Cinestrip"));
  EXPECT_EQ(seen.format, Qt::PlainText);
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

TEST(MessageBoxTest, AnInstalledHandlerReceivesTheMessageInsteadOfABox) {
  QString captured;
  // Starts as Error so that the None checked below can only come from the handler.
  platform::MessageIcon capturedIcon = platform::MessageIcon::Error;
  const platform::MessageBoxHandler previous = platform::setMessageBoxHandler(
      [&](const QString& text, const QString&, platform::MessageIcon icon) {
        captured = text;
        capturedIcon = icon;
      });
  platform::MsgBox(QStringLiteral("Unidad no disponible!"), QStringLiteral("Atencion"));
  platform::setMessageBoxHandler(previous);

  EXPECT_EQ(captured, QStringLiteral("Unidad no disponible!"));
  EXPECT_EQ(capturedIcon, platform::MessageIcon::None);
}
