#include "app/DriveList.h"

#include <QSignalBlocker>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace {

QString driveCaption(const platform::Volume& volume) {
  if (volume.label.isEmpty()) return volume.rootPath;
  return volume.rootPath + QStringLiteral(" [") + volume.label + QLatin1Char(']');
}

}  // namespace

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  // A combo box takes the focus from the wheel too; here only a click or Tab gives it.
  setFocusPolicy(Qt::StrongFocus);
}

void DriveList::setVolumes(std::vector<platform::Volume> volumes, const QString& folder) {
  volumes_ = std::move(volumes);
  const platform::Volume* home = platform::volumeHolding(volumes_, folder);
  fill(home != nullptr ? static_cast<int>(home - volumes_.data()) : 0);
}

void DriveList::showPopup() {
  // Volumes already listed keep their remembered folder, and stay listed even when they are
  // gone: choosing one then fails like any unreadable drive.
  const QString selected = drive();
  for (platform::Volume& volume : platform::mountedVolumes()) {
    const bool known = std::any_of(volumes_.begin(), volumes_.end(),
                                   [&](const platform::Volume& v) { return v.rootPath == volume.rootPath; });
    if (!known) volumes_.push_back(std::move(volume));
  }
  std::stable_sort(volumes_.begin(), volumes_.end(),
                   [](const platform::Volume& a, const platform::Volume& b) { return a.rootPath < b.rootPath; });
  const auto at = std::find_if(volumes_.begin(), volumes_.end(),
                               [&](const platform::Volume& v) { return v.rootPath == selected; });
  fill(at != volumes_.end() ? static_cast<int>(at - volumes_.begin()) : 0);
  QComboBox::showPopup();
}

void DriveList::wheelEvent(QWheelEvent* event) { event->ignore(); }

void DriveList::fill(int selected) {
  // Refilling is not a choice of the user: no change notification.
  const QSignalBlocker blocker(this);
  clear();
  const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
  for (const platform::Volume& volume : volumes_) addItem(icon, driveCaption(volume));
  setCurrentIndex(selected);
}

QString DriveList::drive() const {
  const platform::Volume* volume = selectedVolume();
  return volume != nullptr ? volume->rootPath : QString();
}

const platform::Volume* DriveList::selectedVolume() const {
  const int index = currentIndex();
  if (index < 0 || index >= static_cast<int>(volumes_.size())) return nullptr;
  return &volumes_[static_cast<std::size_t>(index)];
}

bool DriveList::setDrive(const QString& rootPath) {
  for (std::size_t i = 0; i < volumes_.size(); ++i) {
    if (volumes_[i].rootPath != rootPath) continue;
    setCurrentIndex(static_cast<int>(i));
    return true;
  }
  return false;
}
