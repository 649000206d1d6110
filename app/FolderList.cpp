#include "app/FolderList.h"

#include "platform/VolumeAccess.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

namespace {

constexpr int kFolderRole = Qt::UserRole;

// The folders from `root` down to `folder`, both included.
QStringList chainFromRoot(const QString& root, const QString& folder) {
  QStringList chain{folder};
  QString current = folder;
  while (current != root) {
    const QString parent = QFileInfo(current).absolutePath();
    if (parent == current) break;  // reached "/" without meeting the root
    current = parent;
    chain.prepend(current);
  }
  return chain;
}

QString cleanFolder(const QString& folder) { return QDir::cleanPath(QDir(folder).absolutePath()); }

}  // namespace

FolderList::FolderList(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(1);
  header()->hide();
  // Long names scroll sideways instead of being cut short.
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  header()->setStretchLastSection(false);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  setIndentation(fontMetrics().averageCharWidth() * 2);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformRowHeights(true);
  // Only an explicit open changes the path, never activation by a single click on some styles.
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { openItem(item); });
}

bool FolderList::setDrive(const platform::Volume& volume) {
  const QString folder = cleanFolder(volume.currentFolder);
  if (!platform::canReadFolder(folder)) return false;
  rootPath_ = cleanFolder(volume.rootPath);
  return setPath(folder);
}

bool FolderList::setPath(const QString& folder) {
  const QString cleaned = cleanFolder(folder);
  if (!platform::canReadFolder(cleaned)) return false;
  const bool changed = cleaned != path_;
  path_ = cleaned;
  showFolder();
  if (changed) emit pathChanged();
  return true;
}

void FolderList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    openItem(currentItem());
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void FolderList::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {
  // Every level is always shown unfolded, so there are no fold arrows to draw.
}

void FolderList::openItem(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  // A folder that vanished since it was listed cannot be opened; show what is there now.
  if (!setPath(item->data(0, kFolderRole).toString())) showFolder();
}

void FolderList::showFolder() {
  clear();
  QTreeWidgetItem* parent = nullptr;
  QTreeWidgetItem* current = nullptr;
  for (const QString& folder : chainFromRoot(rootPath_, path_)) {
    const QString name = parent == nullptr ? folder : QFileInfo(folder).fileName();
    current = addFolderItem(parent, name, folder, true);
    parent = current;
  }
  const QDir dir(path_);
  const QStringList subfolders =
      dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
  for (const QString& name : subfolders) addFolderItem(current, name, dir.filePath(name), false);
  expandAll();
  setCurrentItem(current);
  scrollToItem(current);
}

QTreeWidgetItem* FolderList::addFolderItem(QTreeWidgetItem* parent, const QString& text, const QString& folder,
                                           bool open) {
  auto* item = parent == nullptr ? new QTreeWidgetItem(this) : new QTreeWidgetItem(parent);
  item->setText(0, text);
  item->setData(0, kFolderRole, folder);
  item->setIcon(0, style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
  return item;
}
