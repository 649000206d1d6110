#pragma once

// "--manifiesto": the videos a command does, one a line, each optionally followed by its
// destination and its base name, the fields separated by tabs and escaped as the list escapes
// names (ListField.h). Relative paths are taken from the manifest's folder. Empty lines are
// skipped and not counted in shares.

#include "cli/WorkShare.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One video of the manifest.
struct ManifestEntry {
  std::int64_t line = 0;               // its line in the manifest, from 1
  std::string path;                    // the video, resolved against the manifest's folder
  std::optional<QString> destination;  // its own folder for the images, resolved likewise
  std::optional<QString> baseName;     // its own base name
};

// A line of the manifest that names no video it can do.
struct ManifestProblem {
  std::int64_t line = 0;
  QString file;  // the first field as read, for the record; may be empty
  QString why;
};

// The entries of one task's share, and the problems of its lines, each in the manifest's order.
struct ManifestShare {
  std::vector<ManifestEntry> entries;
  std::vector<ManifestProblem> problems;
  std::int64_t counted = 0;  // the manifest's entries of every share: its lines that are not empty
};

// Reads `device` to its end, keeping the lines `share` takes; `folder` is the manifest's folder,
// empty for the current one.
ManifestShare readManifest(QIODevice& device, const QString& folder, WorkShare share);

// The field `field` with its escapes undone; nullopt for a backslash that begins no escape.
std::optional<QByteArray> unescapedField(QByteArrayView field);

// `path` as seen from `folder` (empty or "." for the current folder): itself when absolute.
QByteArray resolvedAgainst(const QByteArray& folder, const QByteArray& path);
