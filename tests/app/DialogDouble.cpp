/*
 * Stands in for the file dialogs by installing its own handler for as long as the object lives.
 * Each call goes to answer, which records what the dialog was sent and then takes the next queued
 * reply, so replies must be queued before the dialog opens, in the order the dialogs come.
 */
#include "tests/app/DialogDouble.h"

#include "platform/FileDialogRecord.h"

#include <gtest/gtest.h>

namespace {

std::string filterList(const char* list) {
  if (list == nullptr) return {};
  // Items end with NUL and the list with one more: copy up to the first two NULs in a row.
  std::string copy;
  // Below two characters there is no pair to test. A list of "BMP" and "*.bmp" copies 11
  // characters: 3 + 1, 5 + 1 and the closing NUL.
  for (const char* p = list; copy.size() < 2 || copy.back() != '\0' || copy[copy.size() - 2] != '\0'; ++p) {
    copy.push_back(*p);
  }
  return copy;
}

}  // namespace

DialogDouble::DialogDouble()
    : previous_(platform::setFileDialogHandler(
          [this](platform::FileDialogKind kind, OPENFILENAMEA& record) { return answer(kind, record); })) {}

DialogDouble::~DialogDouble() { platform::setFileDialogHandler(previous_); }

std::int32_t DialogDouble::answer(platform::FileDialogKind kind, OPENFILENAMEA& record) {
  // Recorded before the queue is looked at, so an unexpected dialog appears in sent() too.
  sent_.push_back({kind, record.lStructSize, record.hwndOwner, filterList(record.lpstrFilter), record.nFilterIndex,
                   record.lpstrFile != nullptr ? std::string(record.lpstrFile) : std::string(), record.nMaxFile,
                   record.lpstrTitle != nullptr ? std::string(record.lpstrTitle) : std::string(), record.Flags});
  if (answers_.empty()) {
    ADD_FAILURE() << "a dialog was shown that the test did not expect";
    return 0;
  }
  const std::optional<QString> path = answers_.front();
  answers_.pop_front();
  if (!path) return 0;
  platform::FileDialogAnswer chosen;
  chosen.files = QStringList{*path};
  chosen.filterIndex = 0;
  return platform::writeFileDialogAnswer(record, chosen) ? 1 : 0;
}
