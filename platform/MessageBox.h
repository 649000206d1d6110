#pragma once

#include <QString>

#include <functional>

namespace platform {

// The icon a modal message box carries; None shows text only.
enum class MessageIcon { None, Error, Information };

// Shows a modal box with one OK button and waits until the user dismisses it (a program without
// a window writes one line on standard error instead). Every message of the program goes
// through here.
void MsgBox(const QString& text, const QString& title, MessageIcon icon = MessageIcon::None);

// What MsgBox does instead of showing a box; tests install one to capture and answer messages.
using MessageBoxHandler = std::function<void(const QString& text, const QString& title, MessageIcon icon)>;

// Routes every later MsgBox call to `handler` (an empty handler restores the real box).
// Returns the handler that was in place before.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// "\r\n": the line break between a message's fixed text and the file name it names.
inline const QString kMessageLineBreak = QStringLiteral("\r\n");

}  // namespace platform
