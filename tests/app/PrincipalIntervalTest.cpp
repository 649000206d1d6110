// The interval text box: corrected when it loses the focus, before any button acts on it.

#include "app/Principal.h"
#include "tests/app/DialogDouble.h"
#include "tests/app/PrincipalTestAccess.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Long enough for a machine under heavy load; a window that is active costs no wait at all.
constexpr int kActivationWait = 60000;

class PrincipalIntervalTest : public ::testing::Test {
 protected:
  QLineEdit* tCada() { return control<QLineEdit>(*window_, "tCada"); }
  QLabel* lTot() { return control<QLabel>(*window_, "lTot"); }

  // Clicks into tCada and types `text` over what was there. A click moves the focus only in the
  // active window, and the activation is the desktop's to give: it is waited for, not assumed
  // (another window, such as another test's on a shared display, may hold it for a while).
  // Nothing here runs the event loop after that wait, so it holds until the next click.
  void type(const QString& text) {
    if (!window_->isActiveWindow()) window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get(), kActivationWait));
    QTest::mouseClick(tCada(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), tCada());
    tCada()->selectAll();
    QTest::keyClick(tCada(), Qt::Key_Delete);
    QTest::keyClicks(tCada(), text);
    ASSERT_EQ(tCada()->text(), text);
  }

  VolumeScene scene_;
  std::unique_ptr<Principal> window_ = openWindow();
};

struct IntervalCase {
  int nLength;
  const char* typed;
  const char* text;   // tCada's text after it lost the focus
  const char* total;  // lTot's caption
};

TEST_F(PrincipalIntervalTest, CorrectsTheTextAndShowsTheTotalWhenTabbingAway) {
  const IntervalCase cases[] = {
      {100, "0", "1", "Total: 101"},       {100, "", "1", "Total: 101"},
      {100, "abc", "1", "Total: 101"},     {100, "-5", "1", "Total: 101"},
      {100, "- 0.2", "1", "Total: 101"},   {120, "500", "120", "Total: 2"},
      {100, "1", "1", "Total: 101"},       {100, "3", "3", "Total: 34"},
      {100, "10", "10", "Total: 11"},      {100, "100", "100", "Total: 2"},
      {100, "101", "100", "Total: 2"},     {100, "2.5", "2.5", "Total: 41"},
      {100, "7abc", "7abc", "Total: 15"},  {100, "  4", "  4", "Total: 26"},
      {100, "1 0", "1 0", "Total: 11"},    {100, "0.5", "0.5", "Total: 201"},
      {100, "1e2", "1e2", "Total: 2"},     {100, "2,5", "2,5", "Total: 51"},
      {250, "1e9", "250", "Total: 2"},     {0, "5", "1", "Total: 1"},
      {0, "0", "1", "Total: 1"},
      // A failed length query leaves -1: the interval is clamped to it like to any length, and
      // an interval that is not positive counts no images.
      {-1, "5", "-1", "Total: 0"},         {-1, "0", "-1", "Total: 0"},
      {-1, "-1", "-1", "Total: 0"},
  };
  for (const IntervalCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nLength << " frames, typed '" << c.typed << "'");
    pretendFileOpened(*window_, c.nLength);
    type(QString::fromUtf8(c.typed));
    QTest::keyClick(tCada(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), tCada());
    EXPECT_EQ(tCada()->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(lTot()->text(), QString::fromUtf8(c.total));
  }
  EXPECT_TRUE(scene_.messages().empty());
}

TEST_F(PrincipalIntervalTest, IsCorrectedBeforeTheClickedButtonActs) {
  pretendFileOpened(*window_, 120);
  DialogDouble dialogs;
  dialogs.cancel();  // "Elegir AVI..." opens its dialog after the correction
  for (const char* name : {"bElegir", "bGenerar"}) {
    SCOPED_TRACE(name);
    auto* button = control<QPushButton>(*window_, name);
    QString textAtPress;
    QString totalAtPress;
    const auto connection = QObject::connect(button, &QPushButton::clicked, [&] {
      textAtPress = tCada()->text();
      totalAtPress = lTot()->text();
    });
    type(QStringLiteral("500"));
    // What the click relies on: the focus in tCada, in the active window.
    ASSERT_TRUE(window_->isActiveWindow());
    ASSERT_EQ(QApplication::focusWidget(), tCada());
    QTest::mouseClick(button, Qt::LeftButton);
    QObject::disconnect(connection);
    EXPECT_EQ(textAtPress, QStringLiteral("120"));
    EXPECT_EQ(totalAtPress, QStringLiteral("Total: 2"));
  }
}

TEST_F(PrincipalIntervalTest, SettingTheTextRaisesNoCorrection) {
  pretendFileOpened(*window_, 100);
  tCada()->setText(QStringLiteral("0"));
  EXPECT_EQ(tCada()->text(), QStringLiteral("0"));
  EXPECT_TRUE(lTot()->text().isEmpty());
}

TEST_F(PrincipalIntervalTest, DeactivatingTheWindowIsNotLosingTheFocus) {
  pretendFileOpened(*window_, 100);
  type(QStringLiteral("0"));
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_EQ(tCada()->text(), QStringLiteral("0"));
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  EXPECT_EQ(QApplication::focusWidget(), tCada());
}

}  // namespace
