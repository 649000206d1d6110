#pragma once

#include <QString>

// The base name a new selection proposes: the characters just before the first "." of the
// whole path, back to the nearest ":", "\" or "/" (not included). Empty when the path has no
// dot or the dot follows a separator at once.
QString defaultBaseName(const QString& aviPath);
