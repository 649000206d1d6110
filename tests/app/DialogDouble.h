#pragma once

// Answers the window's file dialogs instead of a person, and keeps what each was sent.

#include "platform/CommonDialogs.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// What one dialog call was sent, copied out of its record.
struct SentDialog {
  platform::FileDialogKind kind;
  std::uint32_t structSize;
  std::int32_t owner;
  std::string filter;  // the whole list, NULs included, up to and with its closing double NUL
  std::uint32_t filterIndex;
  std::string file;    // the file buffer up to its first NUL
  std::uint32_t maxFile;
  std::string title;
  std::uint32_t flags;
};

class DialogDouble {
 public:
  DialogDouble();
  ~DialogDouble();
  DialogDouble(const DialogDouble&) = delete;
  DialogDouble& operator=(const DialogDouble&) = delete;

  // The next dialog confirms `path`.
  void choose(const QString& path) { answers_.push_back(path); }
  // The next dialog is cancelled.
  void cancel() { answers_.push_back(std::nullopt); }

  const std::vector<SentDialog>& sent() const { return sent_; }

 private:
  std::int32_t answer(platform::FileDialogKind kind, OPENFILENAMEA& record);

  std::deque<std::optional<QString>> answers_;
  std::vector<SentDialog> sent_;
  platform::FileDialogHandler previous_;
};
