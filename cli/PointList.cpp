/*
 * Turns the points of "--en" into a vector of AskedPoint, from text on the command line or from a
 * file. The file reader gathers the bytes, then hands them to the text reader, so both sources
 * share one syntax and one limit. Either the whole list comes back or nullopt with `error` filled
 * in; a partial list is not returned.
 */
#include "cli/PointList.h"

#include "cli/SystemReason.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdio>

namespace {

// The most bytes of a file of points: a million points of many characters each.
constexpr qint64 kMostFileBytes = qint64{64} << 20;

}  // namespace

std::optional<std::vector<AskedPoint>> readPointList(const QString& text, QString& error) {
  std::vector<AskedPoint> points;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (qsizetype line = 0; line < lines.size(); ++line) {
    // Keeps what stands before the first "#", so a remark may follow points: "120,1:30 # inicio"
    // reads as two points.
    const QString content = lines[line].section(QLatin1Char('#'), 0, 0);
    if (content.trimmed().isEmpty()) continue;
    for (const QString& item : content.split(QLatin1Char(','))) {
      const QString given = item.trimmed();
      const std::optional<StreamPoint> point = readStreamPoint(given);
      if (!point) {
        error = QStringLiteral("punto no válido '%1' (--en").arg(given);
        // The number is filled into this piece before it is appended, so a "%1" typed in the point
        // itself stays as typed. Text of a single line gets no line number.
        if (lines.size() > 1) error += QStringLiteral(", línea %1").arg(line + 1);
        error += QStringLiteral("): use posiciones (1500) o tiempos (1:30, 0:01:30.5, 90s) separados por comas");
        return std::nullopt;
      }
      // Tested before adding: exactly kMostPoints are accepted and the next one is refused.
      if (points.size() == kMostPoints) {
        error = QStringLiteral("demasiados puntos (--en): como mucho %1").arg(kMostPoints);
        return std::nullopt;
      }
      points.push_back(AskedPoint{*point, given});
    }
  }
  if (points.empty()) {
    error = QStringLiteral("--en no da ningún punto: use posiciones o tiempos separados por comas (120,1:30,90.5s)");
    return std::nullopt;
  }
  return points;
}

std::optional<std::vector<AskedPoint>> readPointFile(const QString& path, QString& error) {
  const bool standardInput = path == QLatin1String("-");
  const QString shown =
      standardInput ? QStringLiteral("la entrada estándar") : QLatin1Char('\'') + path + QLatin1Char('\'');
  std::FILE* stream = standardInput ? stdin : std::fopen(QFile::encodeName(path).constData(), "rb");
  if (stream == nullptr) {
    error = QStringLiteral("no se puede leer el fichero de puntos %1 (--en): %2").arg(shown, systemReason(errno));
    return std::nullopt;
  }
  QByteArray bytes;
  char buffer[65536];
  int readError = 0;
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream);
    bytes.append(buffer, static_cast<qsizetype>(got));
    // Stops at the first block that passes the limit, so endless input holds at most one buffer
    // more than kMostFileBytes in memory.
    if (bytes.size() > kMostFileBytes) break;
    if (got < sizeof buffer) {
      // A short read is the end or a failure, and ferror tells which. EIO stands in when errno is
      // 0, since a zero readError would pass for success.
      if (std::ferror(stream) != 0) readError = errno != 0 ? errno : EIO;
      break;
    }
  }
  if (!standardInput) std::fclose(stream);
  if (readError != 0) {
    error = QStringLiteral("no se puede leer el fichero de puntos %1 (--en): %2").arg(shown, systemReason(readError));
    return std::nullopt;
  }
  if (bytes.size() > kMostFileBytes) {
    error = QStringLiteral("el fichero de puntos %1 (--en) es demasiado grande").arg(shown);
    return std::nullopt;
  }
  // Lines ended the Windows way read as well.
  return readPointList(QString::fromUtf8(bytes).remove(QLatin1Char('\r')), error);
}
