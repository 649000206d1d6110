// The JPEG quality: text box and scroll bar kept in step, and the format choice.

#include "app/Principal.h"
#include "tests/app/PrincipalTestAccess.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every test starts with a file of 100 frames taken as open and JPG selected, the state in which
// the quality controls can be used.
class PrincipalQualityTest : public ::testing::Test {
 protected:
  // The members at the end of the class have their initialisers run before this body, scene_
  // first, so the window is already open here.
  PrincipalQualityTest() {
    pretendFileOpened(*window_, 100);
    QTest::mouseClick(opJPG(), Qt::LeftButton);
  }

  QLineEdit* tCalidad() { return control<QLineEdit>(*window_, "tCalidad"); }
  QScrollBar* scrCalidad() { return control<QScrollBar>(*window_, "scrCalidad"); }
  QRadioButton* opBMP() { return control<QRadioButton>(*window_, "opBMP"); }
  QRadioButton* opJPG() { return control<QRadioButton>(*window_, "opJPG"); }

  // Types `text` into tCalidad and moves the focus away by clicking tNombre.
  void enterQuality(const QString& text) {
    QTest::mouseClick(tCalidad(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), tCalidad());
    tCalidad()->selectAll();
    QTest::keyClick(tCalidad(), Qt::Key_Delete);
    QTest::keyClicks(tCalidad(), text);
    QTest::mouseClick(control<QLineEdit>(*window_, "tNombre"), Qt::LeftButton);
  }

  // Asks the style where it places the thumb. The option is filled by hand from the bar's
  // properties because QScrollBar's own initStyleOption is protected.
  QRect thumbRect() {
    QStyleOptionSlider option;
    option.initFrom(scrCalidad());
    option.orientation = scrCalidad()->orientation();
    option.minimum = scrCalidad()->minimum();
    option.maximum = scrCalidad()->maximum();
    option.sliderPosition = scrCalidad()->sliderPosition();
    option.sliderValue = scrCalidad()->value();
    option.singleStep = scrCalidad()->singleStep();
    option.pageStep = scrCalidad()->pageStep();
    option.upsideDown = false;
    return scrCalidad()->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                                 scrCalidad());
  }

  VolumeScene scene_;
  std::unique_ptr<Principal> window_ = openWindow();
};

struct QualityCase {
  // It decides the outcome for text that is no number: with 4 here, "abc" is replaced by "4".
  int scrollBefore;
  QString typed;
  QString text;  // tCalidad's text after it lost the focus
  int scroll;    // the scroll bar's value afterwards
};

TEST_F(PrincipalQualityTest, ClampsAndRoundsWhenLosingTheFocus) {
  // Fractions are typed with the system's decimal sign. A half goes to the even neighbour, so 6.5
  // gives 6 and 7.5 gives 8. 1.4 rounds to 1, which the bar already holds, so the text is left
  // alone, whereas an out-of-range 0 is rewritten to 1 even with the bar at 1.
  const QLocale locale = QLocale::system();
  const QualityCase cases[] = {
      {1, "0", "1", 1},
      {5, "0", "1", 1},
      {1, "11", "10", 10},
      {1, "10", "10", 10},
      {1, "5", "5", 5},
      {1, "-3", "1", 1},
      {1, locale.toString(6.5), "6", 6},
      {1, locale.toString(7.5), "8", 8},
      {1, locale.toString(1.4), locale.toString(1.4), 1},  // the value stays, so does the text
      {4, locale.toString(10.5), "10", 10},
      {4, "abc", "4", 4},
      {4, "", "4", 4},
  };
  for (const QualityCase& c : cases) {
    SCOPED_TRACE(("typed '" + c.typed + "'").toStdString());
    // Must come before the typing, as a change of the bar's value overwrites the text.
    scrCalidad()->setValue(c.scrollBefore);
    enterQuality(c.typed);
    EXPECT_EQ(tCalidad()->text(), c.text);
    EXPECT_EQ(scrCalidad()->value(), c.scroll);
  }
  EXPECT_TRUE(scene_.messages().empty());
}

TEST_F(PrincipalQualityTest, ScrollBarWritesItsValueIntoTheText) {
  scrCalidad()->setValue(7);
  EXPECT_EQ(tCalidad()->text(), QStringLiteral("7"));

  // The arrow buttons and the keys change the value at once.
  QTest::mouseClick(scrCalidad(), Qt::LeftButton, {}, QPoint(2, scrCalidad()->height() / 2));
  ASSERT_EQ(QApplication::focusWidget(), scrCalidad());
  EXPECT_EQ(scrCalidad()->value(), 6);
  EXPECT_EQ(tCalidad()->text(), QStringLiteral("6"));
  QTest::keyClick(scrCalidad(), Qt::Key_Right);
  QTest::keyClick(scrCalidad(), Qt::Key_Right);
  EXPECT_EQ(scrCalidad()->value(), 8);
  EXPECT_EQ(tCalidad()->text(), QStringLiteral("8"));
}

TEST_F(PrincipalQualityTest, TheThumbIsSquareAndTravelsTheWholeTrack) {
  scrCalidad()->setValue(1);
  const QRect first = thumbRect();
  EXPECT_EQ(first.width(), first.height());
  scrCalidad()->setValue(10);
  const QRect last = thumbRect();
  EXPECT_EQ(last.size(), first.size());
  // Sized in proportion, the thumb would fill 10 / (9 + 10) of the track, over half of it, and its
  // travel would be shorter than itself. More than three thumb widths of travel needs a thumb far
  // smaller than that.
  EXPECT_GT(last.left() - first.left(), 3 * first.width()) << "a large step of 10 leaves the thumb small";
}

TEST_F(PrincipalQualityTest, DraggingTheThumbUpdatesTheTextAsItMoves) {
  scrCalidad()->setValue(1);
  const QRect thumb = thumbRect();
  ASSERT_TRUE(thumb.isValid());
  const QPoint grab = thumb.center();
  QTest::mousePress(scrCalidad(), Qt::LeftButton, {}, grab);
  ASSERT_TRUE(scrCalidad()->isSliderDown());

  // The last slider position seen. Moves of 2 pixels that do not reach a new position are skipped,
  // so the text is compared once for each change.
  int seen = 1;
  bool textFollowed = true;
  for (int dx = 2; dx < scrCalidad()->width(); dx += 2) {
    QTest::mouseMove(scrCalidad(), grab + QPoint(dx, 0));
    if (scrCalidad()->sliderPosition() == seen) continue;
    seen = scrCalidad()->sliderPosition();
    textFollowed = textFollowed && tCalidad()->text() == QString::number(seen);
    if (seen == 7) break;
  }
  EXPECT_EQ(seen, 7);
  EXPECT_TRUE(textFollowed);
  EXPECT_EQ(tCalidad()->text(), QStringLiteral("7"));
  EXPECT_EQ(scrCalidad()->value(), 1) << "the value changes only when the thumb is let go";

  QTest::mouseRelease(scrCalidad(), Qt::LeftButton, {}, grab + QPoint(scrCalidad()->width(), 0));
  // Letting go turns the slider position into the value. Only their agreement is checked, not a
  // fixed number.
  EXPECT_EQ(scrCalidad()->value(), scrCalidad()->sliderPosition());
  EXPECT_EQ(tCalidad()->text(), QString::number(scrCalidad()->value()));
}

TEST_F(PrincipalQualityTest, ChoosingTheFormatEnablesQualityAndKeepsItsValues) {
  EXPECT_TRUE(tCalidad()->isEnabled());
  EXPECT_TRUE(scrCalidad()->isEnabled());
  scrCalidad()->setValue(6);

  QTest::mouseClick(opBMP(), Qt::LeftButton);
  EXPECT_TRUE(opBMP()->isChecked());
  EXPECT_FALSE(opJPG()->isChecked());
  EXPECT_FALSE(tCalidad()->isEnabled());
  EXPECT_FALSE(scrCalidad()->isEnabled());
  // Disabling must not reset anything: the 6 set under JPG has to be there when JPG is chosen
  // again.
  EXPECT_EQ(tCalidad()->text(), QStringLiteral("6"));
  EXPECT_EQ(scrCalidad()->value(), 6);

  QTest::mouseClick(opJPG(), Qt::LeftButton);
  EXPECT_TRUE(tCalidad()->isEnabled());
  EXPECT_TRUE(scrCalidad()->isEnabled());
  EXPECT_EQ(tCalidad()->text(), QStringLiteral("6"));
  EXPECT_EQ(scrCalidad()->value(), 6);

  // Selecting BMP from code runs its handler too, nested.
  opBMP()->setChecked(true);
  // setChecked emits toggled but not clicked in Qt, so these checks hold only while the handler is
  // reached by a signal that code raises as well.
  EXPECT_FALSE(tCalidad()->isEnabled());
  EXPECT_FALSE(scrCalidad()->isEnabled());
}

}  // namespace
