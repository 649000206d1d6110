#pragma once

// The words of the progress line a run keeps redrawing on a terminal.

#include <QString>

#include <cstdint>

// Where the run stands.
struct ProgressState {
  QString file;                 // the file of the last image written, as given
  std::int32_t position = 0;    // the position of that image
  std::int64_t written = 0;     // images written so far
  std::int64_t total = 0;       // images the run set out to write
  std::int64_t notComing = 0;   // of those, the ones that will not be written after all
  double elapsedSeconds = 0.0;  // since the run began
  double firstImageSeconds = 0.0;  // since the run began, when its first image was written
};

// "FILE: posición P, W de T imágenes, R img/s, faltan M:SS", no wider than `columns`: the file
// name loses its beginning first. The time left follows the rate since the first image (the
// first one pays for opening the decoders) and is "-:--" until a second has passed since then.
QString progressLine(const ProgressState& state, int columns);

// The line left at the end of a run: "Frames generados: W de T imágenes, R img/s, en M:SS".
QString finalProgressLine(const ProgressState& state, int columns);

// `seconds` as M:SS, or H:MM:SS from an hour on.
QString clockText(double seconds);
