#include "run/DefaultBaseName.h"

QString defaultBaseName(const QString& aviPath) {
  // The first dot of the whole path decides, even one in a folder name.
  const qsizetype dot = aviPath.indexOf(QLatin1Char('.'));
  if (dot < 0) return QString();
  qsizetype begin = dot;
  while (begin > 0) {
    const QChar before = aviPath.at(begin - 1);
    if (before == QLatin1Char(':') || before == QLatin1Char('\\') || before == QLatin1Char('/')) break;
    --begin;
  }
  return aviPath.mid(begin, dot - begin);
}
