#pragma once

// A stand-in for the common dialogs: keeps a copy of every record sent and answers with a
// script. Also fixes the documents folder, so nothing depends on the machine's desktop.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/CommonDialogs.h"

namespace dialogstest {

// What one record carried, copied while the call was under way.
struct SentRecord {
  platform::FileDialogKind kind = platform::FileDialogKind::Open;
  std::uint32_t lStructSize = 0;
  std::int32_t hwndOwner = 0;
  // The filter list up to and including its closing pair of NULs.
  std::string filter;
  std::uint32_t nFilterIndex = 0;
  // The whole file and title buffers, nMaxFile and nMaxFileTitle characters.
  std::string file;
  std::string fileTitle;
  std::optional<std::string> initialDir;
  std::optional<std::string> title;
  std::optional<std::string> defExt;
  std::uint32_t Flags = 0;
  // True when every member the class should leave zero is zero.
  bool othersZero = false;
};

// The dialog's answer: nullopt cancels; otherwise the path, title, flags and filter number.
struct Answer {
  std::string path;
  std::string title;
  std::uint32_t flags = 0;
  std::uint32_t filterIndex = 1;
};

class FakeDialogs {
 public:
  static constexpr const char* kDocuments = "/home/usuario/Documentos";

  FakeDialogs();
  ~FakeDialogs();
  FakeDialogs(const FakeDialogs&) = delete;
  FakeDialogs& operator=(const FakeDialogs&) = delete;

  // The next dialogs' answers, in order; with none left a dialog is cancelled.
  void answer(std::optional<Answer> next) { answers_.push_back(std::move(next)); }
  const std::vector<SentRecord>& sent() const { return sent_; }

 private:
  std::int32_t respond(platform::FileDialogKind kind, OPENFILENAMEA& record);

  std::vector<std::optional<Answer>> answers_;
  std::vector<SentRecord> sent_;
  platform::FileDialogHandler previousDialogs_;
  platform::SpecialFolderHandler previousFolders_;
};

// The platform's form of a filter list: every part followed by a NUL, one NUL more at the end.
std::string nulList(const std::vector<std::string>& parts);

}  // namespace dialogstest
