#pragma once

// Between the dialog record and Qt's file dialog: what a record asks for, read into Qt terms,
// and the dialog's answer written back into the record.

#include <QString>
#include <QStringList>

#include <optional>

#include "platform/CommonDialogs.h"

namespace platform {

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  // Qt name filters, "description (pattern pattern)", in the record's order.
  QStringList nameFilters;
  // The one shown first: the record's 1-based index less one, 0 when out of range.
  int selectedFilter = 0;
  // The folder shown first, and the name or path to select in it (may be empty).
  QString directory;
  QString selectedName;
  // Empty: the dialog's own caption.
  QString title;
  QString defaultSuffix;
  bool fileMustExist = false;
  bool multiSelect = false;
  bool showReadOnly = false;
  bool readOnlyTicked = false;
  bool overwritePrompt = false;
};

struct FileDialogAnswer {
  // Full paths of the chosen files; at least one.
  QStringList files;
  // 0-based number of the filter in use, or -1 when none was sent.
  int filterIndex = -1;
  // The read-only box as the user left it; nullopt when it was not shown.
  std::optional<bool> readOnlyTicked;
};

// Reads `record` for a dialog of `kind`; nullopt when the record is unusable (a size other than
// 76, 88 or sizeof(OPENFILENAMEA); no file buffer).
std::optional<FileDialogRequest> readFileDialogRecord(const OPENFILENAMEA& record, FileDialogKind kind);

// Writes `answer` into the record's file buffer, title buffer, option bits, filter number and
// name offsets. False, with the record untouched, when the answer does not fit the file buffer.
bool writeFileDialogAnswer(OPENFILENAMEA& record, const FileDialogAnswer& answer);

// Shows Qt's file dialog for `request`, modal over `owner` (may be null); nullopt when cancelled.
std::optional<FileDialogAnswer> runFileDialog(const FileDialogRequest& request, QWidget* owner);

}  // namespace platform
