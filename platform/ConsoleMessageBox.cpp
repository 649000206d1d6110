#include "platform/MessageBoxShower.h"

#include <QByteArray>

#include <cstdio>

namespace platform {

void showMessageBox(const QString& text, const QString& title, MessageIcon) {
  QString line = title + QStringLiteral(": ") + text;
  line.replace(kMessageLineBreak, QStringLiteral(" "));
  const QByteArray bytes = (line + QLatin1Char('\n')).toLocal8Bit();
  // One write, so that lines of several threads never mix.
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
}

}  // namespace platform
