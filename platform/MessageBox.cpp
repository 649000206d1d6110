/*
 * Sends each message to the one installed handler, or to the linked showMessageBox while that
 * handler is empty.
 */
#include "platform/MessageBox.h"

#include "platform/MessageBoxShower.h"

#include <utility>

namespace platform {
namespace {

MessageBoxHandler& installedHandler() {
  // Built at first use, so even a call during static initialisation finds it constructed.
  static MessageBoxHandler handler;
  return handler;
}

}  // namespace

void MsgBox(const QString& text, const QString& title, MessageIcon icon) {
  if (const auto& handler = installedHandler()) {
    handler(text, title, icon);
    return;
  }
  showMessageBox(text, title, icon);
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler) {
  return std::exchange(installedHandler(), std::move(handler));
}

}  // namespace platform
