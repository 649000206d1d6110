#pragma once

// One file's contact sheet: its stills decoded exactly, each scaled by the decoder to its cell and
// drawn into the sheet as it comes, then the sheet written whole under BASE_hoja.jpg or .png, or
// nothing at all.

#include "cli/Console.h"
#include "cli/FileOutcome.h"
#include "cli/FileRun.h"
#include "cli/NameClash.h"
#include "cli/RunPlan.h"
#include "cli/SheetPositions.h"

#include <QString>

#include <optional>
#include <vector>

// What every sheet of one command looks like.
struct SheetSettings {
  SheetGrid grid;
  int width = 0;  // of the whole sheet, in pixels
};

// The path of the sheet of base name `baseName` in `destination`, in `format` (JPEG unless PNG).
QString sheetPath(const QString& destination, const QString& baseName, FrameFormat format);

// The first two files of `files` whose sheets would take the same name, and that name.
std::optional<NameClash> findSheetClash(const std::vector<PlannedFile>& files, const QString& destination,
                                        FrameFormat format);

// Draws and writes the sheet of `file`, whose planned positions are its stills, telling `console`
// of each still drawn and of what failed, and the list (after the sheet is written) of each still.
// A stop asked before the sheet is written leaves no sheet.
FileOutcome runSheet(const PlannedFile& file, const RunSettings& settings, const SheetSettings& sheet,
                     Console& console, CommandStop& stop);
