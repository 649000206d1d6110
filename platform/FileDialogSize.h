#pragma once

// The size of Qt's file dialog: at its first opening wide enough that its columns, its places
// list and the folder path in "Ver en:" are not cut short; afterwards the size the user left it
// at, for each kind of dialog, during the program's life.

#include "platform/CommonDialogs.h"

class QFileDialog;

namespace platform {

// Sizes `dialog` of `kind` when it is shown, and keeps its size when it closes.
void keepFileDialogSize(QFileDialog& dialog, FileDialogKind kind);

// Forgets every kept size, so the next dialogs open at their first size (for tests).
void forgetFileDialogSizes();

}  // namespace platform
