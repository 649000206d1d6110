#pragma once

// A contact sheet being drawn: a plain background, the header line, and each still put into its
// cell as it comes, with its time and position beneath. Drawn by Qt's painter on an image, which
// needs a QGuiApplication (the offscreen platform does) but no display.

#include "cli/SheetLayout.h"

#include <QImage>
#include <QString>

#include <cstdint>

// The font file the sheet's text is drawn in, Debian's fonts-dejavu-core.
inline constexpr const char* kSheetFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Makes Qt draw text without a display: the offscreen platform, Qt's own lines kept off standard
// error. Before the QGuiApplication is made.
void prepareSheetDrawing();

class ContactSheet {
 public:
  // A sheet of `layout`, its background and the header line drawn: `title` in bold, then
  // `details`. isNull() when the image could not be allocated.
  ContactSheet(const SheetLayout& layout, const QString& title, const QString& details);

  // True when the sheet has no image to draw on.
  bool isNull() const { return image_.isNull(); }
  // Draws the Packed DIB `packedDib` (24-bit top-down rows) into cell `cell`, scaled to the cell's
  // picture where its size differs, with the label `time` and `position`. False, marking the cell
  // as one without a picture, when there is no DIB or it is not of that layout.
  bool placeStill(int cell, const void* packedDib, const QString& time, std::int32_t position);
  // Marks cell `cell` as one without a picture, with its label.
  void placeMissing(int cell, const QString& time, std::int32_t position);
  // The sheet, rows top-down in 32-bit BGRX.
  const QImage& image() const { return image_; }

 private:
  void drawLabel(int cell, const QString& time, std::int32_t position);

  SheetLayout layout_;
  QImage image_;
};
