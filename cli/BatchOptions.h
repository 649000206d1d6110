#pragma once

// The options for many videos on many machines: "--manifiesto", "--parte" and "--lista-json".

#include "cli/Options.h"

#include <QString>

#include <optional>

// The letters getopt gives them.
enum BatchOptionLetter { kManifestLetter = 1040, kShareLetter, kRecordLetter };

// Reads the value of the option of `letter` into `options`; the error text when it is wrong.
std::optional<QString> takeBatchValue(int letter, const QString& text, Options& options);

// What is wrong with these options beside the others of `options`; nothing when they fit.
std::optional<QString> batchMisfit(const Options& options);
