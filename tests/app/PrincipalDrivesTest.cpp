// The drive list and the folder list: choosing drives, refusing unreadable ones, opening folders.

#include "app/Principal.h"
#include "tests/app/PrincipalTestAccess.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

class PrincipalDrivesTest : public ::testing::Test {
 protected:
  QComboBox* drives() { return control<QComboBox>(*window_, "cmbDriveDest"); }
  QTreeWidget* folders() { return control<QTreeWidget>(*window_, "lbPathDest"); }
  const WindowState& state() { return PrincipalTestAccess::state(*window_); }

  // Picks the drive at `index` the way a user does without opening the list: arrow keys.
  void chooseDrive(int index) {
    QTest::mouseClick(drives(), Qt::LeftButton);  // opens the popup; Escape closes it again
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_EQ(QApplication::focusWidget(), drives());
    // A refused drive puts the list back, so the keys are counted, not repeated until there.
    const int steps = index - drives()->currentIndex();
    for (int i = 0; i < steps; ++i) QTest::keyClick(drives(), Qt::Key_Down);
    for (int i = 0; i < -steps; ++i) QTest::keyClick(drives(), Qt::Key_Up);
  }

  // The folder shown at `text` in the folder list, or nullptr.
  QTreeWidgetItem* folderItem(const QString& text) {
    const QList<QTreeWidgetItem*> found = folders()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }

  QPoint placeOf(QTreeWidgetItem* item) { return folders()->visualItemRect(item).center(); }

  // A double-click as the mouse makes it: press and release, then a second press that is the
  // double-click, and its release.
  void doubleClick(QTreeWidgetItem* item) {
    const QPoint place = placeOf(item);
    QTest::mouseClick(folders()->viewport(), Qt::LeftButton, {}, place);
    QTest::mouseDClick(folders()->viewport(), Qt::LeftButton, {}, place);
    QTest::mouseRelease(folders()->viewport(), Qt::LeftButton, {}, place);
  }

  // Each item's text, indented by two spaces per level.
  QStringList shownFolders() {
    QStringList lines;
    for (QTreeWidgetItemIterator it(folders()); *it != nullptr; ++it) {
      int depth = 0;
      for (QTreeWidgetItem* up = (*it)->parent(); up != nullptr; up = up->parent()) ++depth;
      lines << QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0);
    }
    return lines;
  }

  VolumeScene scene_;
  std::unique_ptr<Principal> window_ = openWindow();
};

TEST_F(PrincipalDrivesTest, ListsEveryVolumeWithItsLabelAndStartsOnTheCurrentOne) {
  ASSERT_EQ(drives()->count(), 3);
  EXPECT_EQ(drives()->itemText(0), scene_.rootA() + " [DISCO_A]");
  EXPECT_EQ(drives()->itemText(1), scene_.rootB());
  EXPECT_EQ(drives()->itemText(2), scene_.rootGone() + " [USB]");
  EXPECT_EQ(drives()->currentIndex(), 0);
  EXPECT_EQ(state().sDrive, scene_.rootA());
  EXPECT_EQ(state().sPathDest, scene_.workA());
}

TEST_F(PrincipalDrivesTest, FolderListShowsAncestorsThenSubfoldersIndented) {
  const QStringList expected = {scene_.rootA(), "  work", "    alpha", "    Beta", "    gamma"};
  EXPECT_EQ(shownFolders(), expected);
  EXPECT_EQ(folders()->currentItem(), folderItem("work"));
  EXPECT_FALSE(folderItem("work")->icon(0).isNull());
  EXPECT_FALSE(folderItem("alpha")->icon(0).isNull());
}

TEST_F(PrincipalDrivesTest, AReadableDriveShowsItsCurrentFolder) {
  chooseDrive(1);
  EXPECT_EQ(state().sDrive, scene_.rootB());
  EXPECT_EQ(state().sPathDest, scene_.rootB());
  EXPECT_EQ(shownFolders(), (QStringList{scene_.rootB(), "  inside"}));

  // Each drive remembers its own current folder: back on A the list is in A/work again.
  chooseDrive(0);
  EXPECT_EQ(state().sDrive, scene_.rootA());
  EXPECT_EQ(state().sPathDest, scene_.workA());
  EXPECT_TRUE(scene_.messages().empty());
}

TEST_F(PrincipalDrivesTest, AnUnreadableDriveIsRefusedAndTheLastGoodOneComesBack) {
  chooseDrive(1);
  ASSERT_EQ(state().sDrive, scene_.rootB());
  doubleClick(folderItem("inside"));
  ASSERT_EQ(state().sPathDest, scene_.rootB() + "/inside");

  chooseDrive(2);
  ASSERT_EQ(scene_.messages().size(), 1u);
  EXPECT_EQ(scene_.messages()[0].text, QStringLiteral("Unidad no disponible!"));
  EXPECT_EQ(scene_.messages()[0].title, QStringLiteral("Atencion"));
  EXPECT_EQ(scene_.messages()[0].icon, platform::MessageIcon::None);
  EXPECT_EQ(drives()->currentIndex(), 1);
  EXPECT_EQ(state().sDrive, scene_.rootB());
  // Set back to B, the handler ran again for B and showed B's current folder.
  EXPECT_EQ(state().sPathDest, scene_.rootB());
  EXPECT_EQ(window_->findChild<QTreeWidget*>("lbPathDest")->currentItem()->text(0), scene_.rootB());
}

TEST_F(PrincipalDrivesTest, TheWheelOverTheDriveListNeverChangesTheDrive) {
  // Turns the wheel over the list, one notch each way, as a mouse does over a widget.
  const auto turnWheel = [this](int notches) {
    const QPointF place = QRectF(drives()->rect()).center();
    QWheelEvent wheel(place, drives()->mapToGlobal(place), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(drives(), &wheel);
    return wheel.isAccepted();
  };
  for (const bool focused : {false, true}) {
    SCOPED_TRACE(focused ? "with the focus on the list" : "with the focus elsewhere");
    if (focused) drives()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(drives()->hasFocus(), focused);
    for (const int notches : {-1, -1, 1, -3}) {
      EXPECT_FALSE(turnWheel(notches)) << "the wheel goes on to the window";
      EXPECT_EQ(drives()->hasFocus(), focused) << "the wheel moves no focus";
      EXPECT_EQ(drives()->currentIndex(), 0);
      EXPECT_EQ(state().sDrive, scene_.rootA());
      EXPECT_EQ(state().sPathDest, scene_.workA());
    }
  }
  EXPECT_TRUE(scene_.messages().empty());
  // The keyboard still chooses.
  chooseDrive(1);
  EXPECT_EQ(state().sDrive, scene_.rootB());
}

TEST_F(PrincipalDrivesTest, HighlightingAFolderLeavesThePathOpeningItMovesIt) {
  QTest::mouseClick(folders()->viewport(), Qt::LeftButton, {}, placeOf(folderItem("Beta")));
  EXPECT_EQ(folders()->currentItem(), folderItem("Beta"));
  QTest::keyClick(folders(), Qt::Key_Down);
  EXPECT_EQ(folders()->currentItem(), folderItem("gamma"));
  EXPECT_EQ(state().sPathDest, scene_.workA());

  doubleClick(folderItem("Beta"));
  EXPECT_EQ(state().sPathDest, scene_.workA() + "/Beta");
  EXPECT_EQ(shownFolders(), (QStringList{scene_.rootA(), "  work", "    Beta"}));

  // Enter opens the highlighted folder: here the volume's root, up two levels.
  QTest::mouseClick(folders()->viewport(), Qt::LeftButton, {}, placeOf(folderItem(scene_.rootA())));
  EXPECT_EQ(state().sPathDest, scene_.workA() + "/Beta");
  QTest::keyClick(folders(), Qt::Key_Return);
  EXPECT_EQ(state().sPathDest, scene_.rootA());
  EXPECT_EQ(shownFolders(), (QStringList{scene_.rootA(), "  other", "  work"}));
  EXPECT_EQ(state().sDrive, scene_.rootA());
}

TEST_F(PrincipalDrivesTest, OpeningTheListTakesInNewlyMountedVolumes) {
  const QString rootC = scene_.rootB() + "/inside";  // any readable folder serves as a new mount
  const std::vector<platform::Volume> now = {
      {scene_.rootA(), "DISCO_A", scene_.rootA()},  // listed again with another folder: ignored
      {rootC, "NUEVO", rootC},
  };
  const platform::VolumeLister before = platform::setVolumeLister([now] { return now; });
  chooseDrive(0);  // opens and closes the list
  platform::setVolumeLister(before);

  ASSERT_EQ(drives()->count(), 4);
  EXPECT_EQ(drives()->currentText(), scene_.rootA() + " [DISCO_A]");
  EXPECT_EQ(state().sPathDest, scene_.workA());
  EXPECT_EQ(drives()->itemText(2), rootC + " [NUEVO]");
  EXPECT_EQ(drives()->itemText(3), scene_.rootGone() + " [USB]") << "a vanished volume stays listed";

  chooseDrive(2);
  EXPECT_EQ(state().sDrive, rootC);
  EXPECT_EQ(state().sPathDest, rootC);
  chooseDrive(0);
  EXPECT_EQ(state().sPathDest, scene_.workA()) << "A keeps the folder it remembered";
  EXPECT_TRUE(scene_.messages().empty());
}

TEST_F(PrincipalDrivesTest, AFolderThatVanishedIsNotOpened) {
  QTreeWidgetItem* gamma = folderItem("gamma");
  ASSERT_TRUE(QDir(scene_.workA() + "/gamma").removeRecursively());
  doubleClick(gamma);
  EXPECT_EQ(state().sPathDest, scene_.workA());
  EXPECT_EQ(folderItem("gamma"), nullptr);
  EXPECT_NE(folderItem("alpha"), nullptr);
}

}  // namespace
