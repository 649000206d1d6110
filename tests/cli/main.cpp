// The command-line tests drive the window beside the command, so a QApplication lives around
// every test.

#include "platform/CommonDialogs.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
  // Test discovery runs this binary without CTest's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // A real file dialog would wait for a person; a test that opens one without answering it fails.
  platform::setFileDialogHandler([](platform::FileDialogKind, OPENFILENAMEA&) -> std::int32_t {
    ADD_FAILURE() << "a file dialog was opened that no test answers";
    return 0;
  });
  return RUN_ALL_TESTS();
}
