// The dialog tests need a QApplication alive around every test.

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
  // The tests drive the dialogs on Qt's offscreen platform unless told otherwise; test
  // discovery runs this binary without CTest's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
