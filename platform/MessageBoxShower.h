#pragma once

// What a message turns into when no handler is installed. Each program links exactly one
// definition: the Qt box (QtMessageBox.cpp, with cinestrip_platform) or one line on standard
// error (ConsoleMessageBox.cpp, cinestrip_console_messages), so that the routing in
// MessageBox.cpp needs Qt Core only.

#include "platform/MessageBox.h"

namespace platform {

// Shows `text` under `title` and returns once the user has seen it.
void showMessageBox(const QString& text, const QString& title, MessageIcon icon);

}  // namespace platform
