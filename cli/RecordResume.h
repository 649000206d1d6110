#pragma once

// "--continuar" with "--lista-json": the files an earlier run's record holds as complete, every
// image it names for them still there and whole, so that the run again need not open them.

#include <QString>

#include <set>

// The files (as the record names them) whose last object in the record at `path` says complete
// and each of whose images named by a still ("written" or "kept") is a whole image. Lines that are
// not whole JSON objects, as a kill may leave one, are passed over. Empty when there is no record.
std::set<QString> filesDoneInRecord(const QString& path);

// Whether `path` is a whole image of the format its extension names (.bmp, .jpg, .png); a BMP's
// size is the one its own header gives.
bool recordedImageIsWhole(const QString& path);
