#include "app/DriveList.h"

#include <QSignalBlocker>
#include <QStyle>

#include <utility>

namespace {

QString driveCaption(const platform::Volume& volume) {
  if (volume.label.isEmpty()) return volume.rootPath;
  return volume.rootPath + QStringLiteral(" [") + volume.label + QLatin1Char(']');
}

}  // namespace

DriveList::DriveList(QWidget* parent) : QComboBox(parent) { setEditable(false); }

void DriveList::setVolumes(std::vector<platform::Volume> volumes, const QString& folder) {
  const QSignalBlocker blocker(this);
  clear();
  volumes_ = std::move(volumes);
  const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
  for (const platform::Volume& volume : volumes_) addItem(icon, driveCaption(volume));
  const platform::Volume* home = platform::volumeHolding(volumes_, folder);
  setCurrentIndex(home != nullptr ? static_cast<int>(home - volumes_.data()) : 0);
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
