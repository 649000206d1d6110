/*
 * Escapes a name byte by byte; the backslash is escaped too, so a real tab and a typed backslash
 * with a t stay distinct.
 */
#include "cli/ListField.h"

QByteArray listField(QByteArrayView bytes) {
  QByteArray field;
  field.reserve(bytes.size());
  for (const char c : bytes) {
    switch (c) {
      case '\t':
        field.append("\\t");
        break;
      case '\n':
        field.append("\\n");
        break;
      case '\r':
        field.append("\\r");
        break;
      case '\\':
        field.append("\\\\");
        break;
      default:
        field.append(c);
    }
  }
  return field;
}
