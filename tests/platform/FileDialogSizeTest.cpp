// Qt's file dialog as the program shows it: first opened wide enough for its columns, its
// places list and the path in "Ver en:", then at the size the user gave it.

#include "platform/FileDialogRecord.h"
#include "platform/FileDialogSize.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace {

using platform::FileDialogKind;
using platform::FileDialogRequest;

// Shows the dialog for `request`; `inspect` sees it once it is on the screen, then it is cancelled.
void whileShown(const FileDialogRequest& request, const std::function<void(QFileDialog&)>& inspect) {
  bool inspected = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    poll.stop();
    inspect(*dialog);
    inspected = true;
    dialog->reject();
  });
  poll.start();
  EXPECT_FALSE(platform::runFileDialog(request, nullptr).has_value());
  EXPECT_TRUE(inspected);
}

// The width the combo box's text field leaves for its current text and icon.
int textRoom(const QComboBox& box) {
  QStyleOptionComboBox option;
  option.initFrom(&box);
  option.currentText = box.currentText();
  return box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box).width();
}

class FileDialogSizeTest : public ::testing::Test {
 protected:
  FileDialogSizeTest() {
    platform::forgetFileDialogSizes();
    // A folder path of ordinary length for a user's videos.
    folder_ = QDir(temp_.path()).filePath(QStringLiteral("Vídeos de las vacaciones/Cámara del coche/Agosto"));
    QDir().mkpath(folder_);
  }
  ~FileDialogSizeTest() override { platform::forgetFileDialogSizes(); }

  FileDialogRequest request(FileDialogKind kind) const {
    FileDialogRequest r;
    r.kind = kind;
    r.nameFilters = QStringList{QStringLiteral("Ficheros AVI (*.avi)")};
    r.directory = folder_;
    r.fileMustExist = kind != FileDialogKind::Save;
    return r;
  }

  QTemporaryDir temp_;
  QString folder_;
};

TEST_F(FileDialogSizeTest, OpensWithNothingCutShort) {
  // Qt's Spanish titles are in use, "Tamaño" among them: the test sees what the user sees.
  ASSERT_EQ(QCoreApplication::translate("QFileSystemModel", "Size"), QStringLiteral("Tamaño"));
  for (const FileDialogKind kind : {FileDialogKind::OpenPreview, FileDialogKind::Open, FileDialogKind::Save}) {
    SCOPED_TRACE(static_cast<int>(kind));
    whileShown(request(kind), [&](QFileDialog& dialog) {
      EXPECT_LE(dialog.width(), dialog.screen()->availableGeometry().width());
      auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
      ASSERT_NE(files, nullptr);
      const QHeaderView& header = *files->header();
      int columns = 0;
      for (int section = 0; section < header.count(); ++section) {
        SCOPED_TRACE(header.model()->headerData(section, Qt::Horizontal).toString().toStdString());
        EXPECT_GE(header.sectionSize(section), header.sectionSizeHint(section)) << "the title is cut";
        columns += header.sectionSize(section);
      }
      EXPECT_LE(columns, files->viewport()->width()) << "the last columns are out of sight";
      auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
      ASSERT_NE(places, nullptr);
      EXPECT_GE(places->viewport()->width(), places->sizeHintForColumn(0)) << "the places list is cut";
      auto* lookIn = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
      ASSERT_NE(lookIn, nullptr);
      ASSERT_EQ(lookIn->currentText(), folder_);
      EXPECT_GE(textRoom(*lookIn), lookIn->fontMetrics().horizontalAdvance(folder_) + lookIn->iconSize().width())
          << "the path in \"Ver en:\" is cut";
    });
  }
}

TEST_F(FileDialogSizeTest, KeepsTheSizeTheUserGaveItForEachKind) {
  QSize first;
  whileShown(request(FileDialogKind::OpenPreview), [&](QFileDialog& dialog) {
    first = dialog.size();
    dialog.resize(first.width() + 123, first.height() + 77);
  });
  whileShown(request(FileDialogKind::OpenPreview), [&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.size(), QSize(first.width() + 123, first.height() + 77));
    dialog.resize(first.width() - 50, first.height() - 40);  // smaller than it needs: still the user's
  });
  whileShown(request(FileDialogKind::OpenPreview), [&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.size(), QSize(first.width() - 50, first.height() - 40));
  });
  // Another kind of dialog keeps a size of its own.
  whileShown(request(FileDialogKind::Save), [&](QFileDialog& dialog) {
    EXPECT_NE(dialog.size(), QSize(first.width() - 50, first.height() - 40));
  });
}

}  // namespace
