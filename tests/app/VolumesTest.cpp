// The machine's volumes as the drive list offers them.

#include "platform/VolumeAccess.h"
#include "platform/VolumeFilter.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QTemporaryDir>

#include "tests/app/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Covers which mounts are offered to the user, how the list of volumes is obtained, which volume a
// path belongs to, and whether a folder can be read. The filter, the path lookup and the
// replaceable lister are tested on made-up data. One test reads the machine's real mounts, so it
// checks only what should hold on any machine. The folder checks work in a temporary directory.
struct MountCase {
  const char* fsType;
  const char* mountPoint;
  bool offered;
};

TEST(VolumeFilterTest, OffersRealFileSystemsOnly) {
  // Neither column decides alone: tmpfs is offered on /tmp but not on /mnt/scratch, and ext4 is
  // refused under /run, although /run/media is accepted.
  const MountCase cases[] = {
      {"ext4", "/", true},
      {"ext4", "/home", true},
      {"vfat", "/media/ana/USB", true},
      {"vfat", "/run/media/ana/USB", true},
      {"overlay", "/", true},
      {"btrfs", "/mnt/data", true},
      {"nfs4", "/srv/share", true},
      {"tmpfs", "/tmp", true},
      {"proc", "/proc", false},
      {"sysfs", "/sys", false},
      {"cgroup2", "/sys/fs/cgroup", false},
      {"tmpfs", "/sys/fs/cgroup", false},
      {"devtmpfs", "/dev", false},
      {"tmpfs", "/dev/shm", false},
      {"devpts", "/dev/pts", false},
      {"tmpfs", "/run", false},
      {"tmpfs", "/run/user/1000", false},
      {"ext4", "/run/something", false},
      {"tmpfs", "/mnt/scratch", false},
      {"squashfs", "/snap/core/1", false},
      {"fuse.gvfsd-fuse", "/home/ana/.gvfs", false},
      {"autofs", "/net", false},
  };
  for (const MountCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fsType << " on " << c.mountPoint);
    EXPECT_EQ(platform::isUserVolume(QString::fromLatin1(c.fsType), QString::fromLatin1(c.mountPoint)),
              c.offered);
  }
}

TEST(VolumesTest, TheRealListHoldsTheCurrentFolderAndNoPseudoMounts) {
  const std::vector<platform::Volume> volumes = platform::mountedVolumes();
  ASSERT_FALSE(volumes.empty());
  const QString cwd = QDir::currentPath();
  // The result points into `volumes`, so the vector must outlive it and stay unchanged.
  const platform::Volume* home = platform::volumeHolding(volumes, cwd);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->currentFolder, cwd);
  for (const platform::Volume& volume : volumes) {
    SCOPED_TRACE(volume.rootPath.toStdString());
    EXPECT_FALSE(volume.rootPath.startsWith("/proc"));
    EXPECT_FALSE(volume.rootPath.startsWith("/sys"));
    // Compared by address: just the volume holding the working directory starts there, while the
    // others start at their root.
    if (&volume != home) {
      EXPECT_EQ(volume.currentFolder, volume.rootPath);
    }
  }
}

TEST(VolumesTest, AnInstalledListerReplacesTheSystemUntilRemoved) {
  const std::vector<platform::Volume> fake = {{"/nowhere", "FAKE", "/nowhere/deep"}};
  // The lister is process-wide state. Setting one hands back the previous one, which is kept so
  // that it can be put back below.
  const platform::VolumeLister before = platform::setVolumeLister([fake] { return fake; });
  const std::vector<platform::Volume> listed = platform::mountedVolumes();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].rootPath, "/nowhere");
  EXPECT_EQ(listed[0].label, "FAKE");
  EXPECT_EQ(listed[0].currentFolder, "/nowhere/deep");
  platform::setVolumeLister(before);
  EXPECT_NE(platform::mountedVolumes().front().rootPath, "/nowhere");
}

TEST(VolumesTest, TheClosestMountPointHoldsAPath) {
  // "/media/usb" is also a textual prefix of "/media/usb2" and "/media/usb3", so a match has to
  // end at a folder boundary. "/media/usb3" therefore falls back to "/".
  const std::vector<platform::Volume> volumes = {
      {"/", "", "/"}, {"/media/usb", "", "/media/usb"}, {"/media/usb2", "", "/media/usb2"}};
  const std::pair<const char*, const char*> cases[] = {
      {"/home/ana", "/"},          {"/media/usb", "/media/usb"}, {"/media/usb/fotos", "/media/usb"},
      {"/media/usb2/x", "/media/usb2"}, {"/media/usb3", "/"},   {"/media", "/"},
  };
  for (const auto& [path, root] : cases) {
    SCOPED_TRACE(path);
    const platform::Volume* holder = platform::volumeHolding(volumes, QString::fromLatin1(path));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->rootPath, QString::fromLatin1(root));
  }
  // Without a root volume in the list, a path outside every mount point has no holder.
  EXPECT_EQ(platform::volumeHolding({{"/media/usb", "", "/media/usb"}}, "/home"), nullptr);
}

TEST(VolumeAccessTest, TellsReadableFoldersFromMissingOnes) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  ASSERT_TRUE(QDir(temp.path()).mkdir("sub"));
  EXPECT_TRUE(platform::canReadFolder(temp.path()));
  EXPECT_TRUE(platform::canReadFolder(temp.filePath("sub")));
  EXPECT_FALSE(platform::canReadFolder(temp.filePath("missing")));
  EXPECT_FALSE(platform::canReadFolder(QString()));
  // This path exists and was just written, so it is refused for being a file rather than for being
  // missing.
  QFile file(temp.filePath("plain"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_FALSE(platform::canReadFolder(temp.filePath("plain")));
}

}  // namespace
