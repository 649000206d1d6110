/*
 * Reads a manifest, one video per line with an optional destination and base name, into entries
 * and problems. readManifest numbers the lines and picks those of the given share. readLine then
 * splits a line at its tabs, undoes the escapes, resolves the video and destination against the
 * folder and stores either one entry or one problem, so a bad line does not stop the rest.
 */
#include "cli/Manifest.h"

#include <QFile>
#include <QList>

namespace {

// The most fields of a line: video, destination, base name.
constexpr qsizetype kMostFields = 3;

QString decoded(const QByteArray& bytes) { return QFile::decodeName(bytes); }

// The entry `line` holds, or the problem that keeps it from being one.
void readLine(QByteArrayView text, std::int64_t number, const QByteArray& folder, ManifestShare& into) {
  // Split before unescaping, so that a tab written as \t stays inside its name. The split gives at
  // least one field, which makes values[0] valid below.
  const QList<QByteArray> fields = QByteArray(text.data(), text.size()).split('\t');
  std::vector<QByteArray> values;
  QString why;
  for (const QByteArray& field : fields) {
    const std::optional<QByteArray> value = unescapedField(field);
    if (!value && why.isEmpty()) why = QStringLiteral("una barra invertida (\\) que no es \\t, \\n, \\r ni \\\\");
    // A field with a bad escape is kept as written, so that the problem can still name the file.
    values.push_back(value.value_or(field));
  }
  const QString file = values[0].isEmpty() ? QString() : decoded(resolvedAgainst(folder, values[0]));
  if (why.isEmpty() && fields.size() > kMostFields) {
    why = QStringLiteral(
              "%1 columnas separadas por tabuladores: se esperan como mucho 3 (vídeo, destino y "
              "nombre base)")
              .arg(fields.size());
  }
  if (why.isEmpty() && values[0].isEmpty()) why = QStringLiteral("falta el vídeo antes del tabulador");
  for (const QByteArray& value : values) {
    if (why.isEmpty() && value.contains('\0')) why = QStringLiteral("un nombre con un byte nulo");
  }
  const bool named = values.size() > 2 && !values[2].isEmpty();
  if (why.isEmpty() && named && values[2].contains('/')) {
    why = QStringLiteral("el nombre base no puede llevar /: para otra carpeta, use la columna de destino");
  }
  if (!why.isEmpty()) {
    into.problems.push_back(ManifestProblem{number, file, why});
    return;
  }
  ManifestEntry entry;
  entry.line = number;
  entry.path = resolvedAgainst(folder, values[0]).toStdString();
  if (values.size() > 1 && !values[1].isEmpty()) entry.destination = decoded(resolvedAgainst(folder, values[1]));
  if (named) entry.baseName = decoded(values[2]);
  into.entries.push_back(std::move(entry));
}

}  // namespace

std::optional<QByteArray> unescapedField(QByteArrayView field) {
  QByteArray value;
  value.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      value.append(field[i]);
      continue;
    }
    // Moves on to the character after the backslash; a backslash that ends the field escapes
    // nothing, so the field is refused.
    if (++i == field.size()) return std::nullopt;
    switch (field[i]) {
      case 't':
        value.append('\t');
        break;
      case 'n':
        value.append('\n');
        break;
      case 'r':
        value.append('\r');
        break;
      case '\\':
        value.append('\\');
        break;
      default:
        return std::nullopt;
    }
  }
  return value;
}

QByteArray resolvedAgainst(const QByteArray& folder, const QByteArray& path) {
  if (path.startsWith('/')) return path;
  // A line "-" names a file called so, never standard input.
  if (folder.isEmpty() || folder == ".") return path == "-" ? QByteArray("./-") : path;
  // With folder /v, a.avi becomes /v/a.avi; with folder / it becomes /a.avi, without a doubled
  // slash.
  return folder + (folder.endsWith('/') ? "" : "/") + path;
}

ManifestShare readManifest(QIODevice& device, const QString& folder, WorkShare share) {
  const QByteArray folderBytes = QFile::encodeName(folder);
  ManifestShare read;
  std::int64_t number = 0;
  while (!device.atEnd()) {
    QByteArray line = device.readLine();
    ++number;
    if (line.endsWith('\n')) line.chop(1);
    // A manifest written on Windows: a name's own carriage return would be escaped.
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) continue;
    // Blank lines add to the line number but not to counted. Every other line adds to counted,
    // taken or not and with a problem or not, so which lines a share gets does not depend on what
    // they hold.
    if (share.takes(read.counted++)) readLine(line, number, folderBytes, read);
  }
  return read;
}
