#include "platform/FileDialogSize.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <optional>

namespace platform {
namespace {

std::array<std::optional<QSize>, 3>& keptSizes() {
  static std::array<std::optional<QSize>, 3> sizes;
  return sizes;
}

std::optional<QSize>& keptSize(FileDialogKind kind) { return keptSizes()[static_cast<std::size_t>(kind)]; }

// Widens each column to at least its header (a translated title is often longer than Qt's
// default width, which it took from sample contents); returns the width the columns need.
int widenColumns(QTreeView& view) {
  QHeaderView& header = *view.header();
  int columns = 0;
  for (int section = 0; section < header.count(); ++section) {
    if (header.isSectionHidden(section)) continue;
    if (header.sectionSize(section) < header.sectionSizeHint(section)) {
      header.resizeSection(section, header.sectionSizeHint(section));
    }
    columns += header.sectionSize(section);
  }
  return columns + 2 * view.frameWidth() + view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
}

// The width at which the combo box shows its current text whole.
int wholeTextWidth(const QComboBox& box) {
  QStyleOptionComboBox option;
  option.initFrom(&box);
  option.currentText = box.currentText();
  option.currentIcon = box.itemIcon(box.currentIndex());
  option.iconSize = box.iconSize();
  const int iconRoom = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
  const QSize contents(box.fontMetrics().horizontalAdvance(option.currentText) + iconRoom, box.height());
  return box.style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, &box).width();
}

// Widens the dialog, as far as the screen allows, so that the file list's columns, the places
// list and the "Ver en:" path fit; the places list takes its share of the splitter.
void fitDialog(QFileDialog& dialog) {
  auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
  auto* lookIn = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
  auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
  if (files == nullptr || places == nullptr || lookIn == nullptr || splitter == nullptr) return;
  const int filesShort = std::max(0, widenColumns(*files) - files->width());
  const int placesNeed = places->sizeHintForColumn(0) + 2 * places->frameWidth();
  const int placesShort = std::max(0, placesNeed - places->width());
  // The path and the splitter sit in the same column of the dialog: both grow with it.
  const int grow = std::max(filesShort + placesShort, wholeTextWidth(*lookIn) - lookIn->width());
  if (grow <= 0) return;
  const QSize before = dialog.size();
  int width = before.width() + grow;
  if (const QScreen* screen = dialog.screen()) width = std::min(width, screen->availableGeometry().width());
  dialog.resize(width, before.height());
  const QList<int> shares = splitter->sizes();
  if (shares.size() != 2) return;
  const int total = shares[0] + shares[1] + width - before.width();
  const int placesWidth = std::min(std::max(shares[0], placesNeed), total / 2);
  splitter->setSizes({placesWidth, total - placesWidth});
}

// Sizes the dialog as it is shown (its parts are laid out by then, and it is not yet on the
// screen), and keeps its size as it closes.
class SizeKeeper : public QObject {
 public:
  SizeKeeper(QFileDialog& dialog, FileDialogKind kind) : QObject(&dialog), dialog_(dialog), kind_(kind) {
    dialog.installEventFilter(this);
    QObject::connect(&dialog, &QDialog::finished, this, [this] { keptSize(kind_) = dialog_.size(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &dialog_ && event->type() == QEvent::Show && !shown_) {
      shown_ = true;
      if (const std::optional<QSize>& kept = keptSize(kind_)) {
        // The user's size stands; only the columns are widened within it.
        dialog_.resize(*kept);
        if (auto* files = dialog_.findChild<QTreeView*>(QStringLiteral("treeView"))) widenColumns(*files);
      } else {
        fitDialog(dialog_);
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QFileDialog& dialog_;
  FileDialogKind kind_;
  bool shown_ = false;
};

}  // namespace

void keepFileDialogSize(QFileDialog& dialog, FileDialogKind kind) { new SizeKeeper(dialog, kind); }

void forgetFileDialogSizes() { keptSizes().fill(std::nullopt); }

}  // namespace platform
