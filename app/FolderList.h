#pragma once

// The folder list: the current path's ancestors down to it, then its subfolders.

#include "platform/Volumes.h"

#include <QString>
#include <QTreeWidget>

// A list of folders in which opening one (double-click, Enter or Return) makes it the current
// path; a single click or the arrow keys only highlight.
class FolderList : public QTreeWidget {
  Q_OBJECT

 public:
  explicit FolderList(QWidget* parent = nullptr);

  // The current path.
  QString path() const { return path_; }

  // Makes `volume` the list's drive and shows its current folder. Returns false, changing
  // nothing, when that folder cannot be read.
  bool setDrive(const platform::Volume& volume);

  // Shows `folder`, which must lie on the current drive. Returns false, changing nothing,
  // when it cannot be read. pathChanged follows at once when the path differs from before.
  bool setPath(const QString& folder);

 signals:
  // The current path changed, by the user opening a folder or by setPath/setDrive.
  void pathChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

 private:
  void openItem(QTreeWidgetItem* item);
  void showFolder();
  QTreeWidgetItem* addFolderItem(QTreeWidgetItem* parent, const QString& text, const QString& folder,
                                 bool open);

  QString rootPath_;
  QString path_;
};
