#include "platform/FileDialogRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform {
namespace {

// The record up to lpTemplateName as 32-bit Windows lays it out, and the whole of it; the
// size of our own record is taken too.
constexpr std::uint32_t kShortRecordSize = 76;
constexpr std::uint32_t kFullRecordSize = 88;

QString text(const char* bytes) { return bytes == nullptr ? QString() : QString::fromUtf8(bytes); }

QString fileName(const QByteArray& bytes) { return QFile::decodeName(bytes); }

// "*.avi;*.AVS" as Qt's "*.avi *.AVS"; "*.*" means every file, as it does in the record.
QString qtPatterns(const QString& patterns) {
  QStringList parts = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (QString& part : parts) {
    part = part.trimmed();
    if (part == QLatin1String("*.*")) part = QStringLiteral("*");
  }
  parts.removeAll(QString());
  return parts.join(QLatin1Char(' '));
}

// Pairs of description and pattern until an empty description or the closing NUL.
QStringList nameFilters(const char* list) {
  QStringList filters;
  if (list == nullptr) return filters;
  while (*list != '\0') {
    const char* description = list;
    const char* patterns = description + std::strlen(description) + 1;
    const QString qtPattern = qtPatterns(text(patterns));
    filters << QStringLiteral("%1 (%2)").arg(text(description), qtPattern.isEmpty() ? QStringLiteral("*") : qtPattern);
    if (*patterns == '\0') break;
    list = patterns + std::strlen(patterns) + 1;
  }
  return filters;
}

// The folder to open in and the name to select there. A path in the file buffer wins over the
// initial folder; an initial "folder" that is a file (as after an earlier choice) opens its
// folder with it selected.
void placeStart(const OPENFILENAMEA& record, FileDialogRequest& request) {
  const QByteArray file(record.lpstrFile, static_cast<int>(strnlen(record.lpstrFile, record.nMaxFile)));
  QString initial = fileName(QByteArray(record.lpstrInitialDir == nullptr ? "" : record.lpstrInitialDir));
  QString selected = fileName(file);

  QFileInfo initialInfo(initial);
  if (!initial.isEmpty() && initialInfo.isFile()) {
    initial = initialInfo.absolutePath();
    if (selected.isEmpty()) selected = initialInfo.fileName();
  }
  if (initial.isEmpty() || !QFileInfo(initial).isDir()) initial = QDir::currentPath();

  if (selected.contains(QLatin1Char('/'))) {
    const QFileInfo selectedInfo(QDir(initial), selected);
    if (selectedInfo.dir().exists()) initial = selectedInfo.absolutePath();
    selected = selectedInfo.fileName();
  }
  request.directory = QDir(initial).absolutePath();
  request.selectedName = selected;
}

// Copies `bytes` and a NUL into `buffer` of `size` bytes when they fit.
bool copyWithNul(const QByteArray& bytes, char* buffer, std::uint32_t size) {
  if (buffer == nullptr || static_cast<std::uint64_t>(bytes.size()) + 1 > size) return false;
  std::memcpy(buffer, bytes.constData(), static_cast<std::size_t>(bytes.size()));
  buffer[bytes.size()] = '\0';
  return true;
}

std::uint16_t offset16(qsizetype offset) {
  return static_cast<std::uint16_t>(std::min<qsizetype>(offset, std::numeric_limits<std::uint16_t>::max()));
}

}  // namespace

std::optional<FileDialogRequest> readFileDialogRecord(const OPENFILENAMEA& record, FileDialogKind kind) {
  const std::uint32_t size = record.lStructSize;
  if (size != kShortRecordSize && size != kFullRecordSize && size != sizeof(OPENFILENAMEA)) return std::nullopt;
  if (record.lpstrFile == nullptr || record.nMaxFile == 0) return std::nullopt;

  FileDialogRequest request;
  request.kind = kind;
  request.nameFilters = nameFilters(record.lpstrFilter);
  const std::uint32_t index = record.nFilterIndex;
  request.selectedFilter = index >= 1 && index <= static_cast<std::uint32_t>(request.nameFilters.size())
                               ? static_cast<int>(index) - 1
                               : 0;
  placeStart(record, request);
  request.title = text(record.lpstrTitle);
  request.defaultSuffix = text(record.lpstrDefExt);
  const std::uint32_t flags = record.Flags;
  if (kind == FileDialogKind::Save) {
    request.overwritePrompt = (flags & OFN_OVERWRITEPROMPT) != 0;
  } else {
    request.fileMustExist = (flags & OFN_FILEMUSTEXIST) != 0;
    request.multiSelect = (flags & OFN_ALLOWMULTISELECT) != 0;
    request.showReadOnly = (flags & OFN_HIDEREADONLY) == 0;
    request.readOnlyTicked = (flags & OFN_READONLY) != 0;
  }
  return request;
}

bool writeFileDialogAnswer(OPENFILENAMEA& record, const FileDialogAnswer& answer) {
  if (answer.files.isEmpty()) return false;
  QByteArray file;
  QByteArray title;
  qsizetype nameOffset = 0;
  if (answer.files.size() == 1) {
    const QFileInfo chosen(answer.files.front());
    file = QFile::encodeName(chosen.absoluteFilePath());
    title = QFile::encodeName(chosen.fileName());
    nameOffset = file.size() - title.size();
  } else {
    // Several files: the folder, then each name, each followed by a NUL, and one NUL more.
    const QFileInfo first(answer.files.front());
    file = QFile::encodeName(first.absolutePath());
    file.append('\0');
    nameOffset = file.size();
    for (const QString& path : answer.files) {
      file.append(QFile::encodeName(QFileInfo(path).fileName()));
      file.append('\0');
    }
  }
  if (!copyWithNul(file, record.lpstrFile, record.nMaxFile)) return false;

  if (record.lpstrFileTitle != nullptr && record.nMaxFileTitle > 0) {
    // A title too long for its buffer is left empty rather than cut mid-name.
    if (!copyWithNul(title, record.lpstrFileTitle, record.nMaxFileTitle)) record.lpstrFileTitle[0] = '\0';
  }
  record.nFileOffset = offset16(nameOffset);
  const qsizetype dot = answer.files.size() == 1 ? file.lastIndexOf('.') : -1;
  record.nFileExtension = dot > nameOffset ? offset16(dot + 1) : 0;
  if (answer.filterIndex >= 0) record.nFilterIndex = static_cast<std::uint32_t>(answer.filterIndex) + 1;
  if (answer.readOnlyTicked) {
    record.Flags = *answer.readOnlyTicked ? record.Flags | OFN_READONLY : record.Flags & ~OFN_READONLY;
  }
  return true;
}

}  // namespace platform
