#pragma once

// A name as one field of a "--lista" line: tab-separated, one line per position, so a name that
// holds a tab, a line break or a backslash is written with backslash escapes ("\t", "\n", "\r",
// "\\") and every line keeps its four fields.

#include <QByteArray>
#include <QByteArrayView>

// `bytes` with each tab, line feed, carriage return and backslash written as its escape.
QByteArray listField(QByteArrayView bytes);
