#pragma once

// Two files of one command whose images would take the same name in the destination: the later
// one would overwrite the earlier, or both be written at once under one name.

#include "run/FrameRun.h"
#include "run/FrameFormat.h"
#include "run/FrameNames.h"

#include <QString>

#include <optional>
#include <vector>

// The names one file's run will write.
struct PlannedNames {
  QString file;  // the AVI file, as given
  QString baseName;
  FrameNames names;
  RunPositions positions;
};

// Two files and a name both would write.
struct NameClash {
  QString first;
  QString second;
  QString name;
};

// The first clash among `plans` (all writing into `destination` in `format`), or
// nullopt when every name is written once. Only names of a base name that another's begins with,
// followed by digits, can meet; for those the positions are compared one by one.
std::optional<NameClash> findNameClash(const std::vector<PlannedNames>& plans, const QString& destination,
                                      FrameFormat format);
