#pragma once

// "--lista-json": the record of a command in JSON Lines, one object a line, written as the run
// goes, each line whole and handed to the system at once, so that a command killed at any moment
// leaves a record true to the files it wrote. Keys, always all of them and in this order:
//   a still: {"kind":"still","file","position","time","image","status"}, status "written" (image
//     the file written), "kept" (an image already whole that --continuar left) or "missing"
//     (image null: a position without a picture, or a file not written);
//   a file: {"kind":"file","file","line","outcome","written","kept","error","code"}, outcome
//     "complete", "incomplete", "failed" (not done at all) or "stopped"; line its line in the
//     manifest or null; written and kept its images; error the message that said what went wrong
//     and code the same as a word ("missing", "not_video", "images_missing", ...), both null
//     when complete.
// A file's object follows its stills; a file asked for again (after --continuar) has a newer one.

#include "cli/FileOutcome.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

enum class StillStatus { written, kept, missing };

class RunRecord {
 public:
  // Opens the record: `path` created or emptied, or added to when `append`; standard output for
  // "-". Null when it cannot be opened, with the system's error number in `error`.
  static std::unique_ptr<RunRecord> open(const QString& path, bool append, int& error);
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;
  ~RunRecord();

  // A still of `file`; `image` empty for a missing one.
  void still(const QString& file, std::int32_t position, const QString& time, const QString& image, StillStatus status);
  // A message about `file`, kept for its object; anything said before beginFile is forgotten.
  void message(const QString& file, const QString& text);
  // `file`'s run begins: what was said of it while it was planned is no error of the run.
  void beginFile(const QString& file);
  // The object of `file`: its stills written since beginFile counted, its messages as the error
  // unless `outcome` is complete. `stopped`: a stop signal ended its run. `code` empty for the
  // outcome's own word.
  void fileEnd(const QString& file, std::int64_t line, FileOutcome outcome, bool stopped, std::int64_t kept,
               const QString& code = QString(), const QString& words = QString());
  // Closes the record; false when a line could not be written or the close failed, with the
  // system's error number in `error`.
  bool finish(int& error);

 private:
  RunRecord(int descriptor, bool owned) : descriptor_(descriptor), owned_(owned) {}
  void writeLocked(const QByteArray& line);

  std::mutex mutex_;
  int descriptor_;
  bool owned_;
  int error_ = 0;
  std::map<QString, std::int64_t> written_;
  std::map<QString, QStringList> words_;
};

// `text` as a JSON string, quotes included.
QByteArray jsonString(const QString& text);
