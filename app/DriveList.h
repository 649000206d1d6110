#pragma once

// The drive list: the machine's volumes, each shown by its mount point and label.

#include "platform/Volumes.h"

#include <QComboBox>
#include <QString>

#include <vector>

// A drop-down of volumes. Changing the selection, by the user or by setDrive, emits
// currentIndexChanged at once.
class DriveList : public QComboBox {
  Q_OBJECT

 public:
  explicit DriveList(QWidget* parent = nullptr);

  // Fills the list with `volumes` and selects the one holding `folder` (the first when none
  // does), without any change notification.
  void setVolumes(std::vector<platform::Volume> volumes, const QString& folder);

  // Mount point of the selected volume; empty when the list is empty.
  QString drive() const;

  // The selected volume, or nullptr when the list is empty.
  const platform::Volume* selectedVolume() const;

  // Selects the volume mounted at `rootPath`. Returns false, changing nothing, when no
  // volume of the list is mounted there.
  bool setDrive(const QString& rootPath);

  // Opens the list after taking in volumes mounted since it was last filled.
  void showPopup() override;

 protected:
  // The wheel never changes the drive (a user scrolling past the list would move the
  // destination); it goes on to the parent. Only a click or the keyboard chooses.
  void wheelEvent(QWheelEvent* event) override;

 private:
  void fill(int selected);

  std::vector<platform::Volume> volumes_;
};
