/*
 * Paints a contact sheet into one image in memory. The constructor fills the background and writes
 * the header line; after that, cells are painted independently of one another by placeStill or
 * placeMissing. Both finish with drawLabel, and a still that cannot be used falls back to
 * placeMissing. Rectangles come from layout_ and pixels go to image_, the only state these steps
 * share.
 */
#include "cli/ContactSheet.h"

#include "avi/mAVIDecs.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

const QColor kBackground(0xf4, 0xf4, 0xf2);
const QColor kNoPicture(0xdc, 0xdc, 0xda);
const QColor kText(0x20, 0x20, 0x20);
const QColor kQuietText(0x60, 0x60, 0x60);

void keepQtQuiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// The family of the sheet's font: the file's when Qt can load it, else what fontconfig calls it.
QString fontFamily() {
  // The static runs this once, at the first use of a font, which has to come after the
  // QGuiApplication exists because Qt's font database needs it. addApplicationFont returns -1 when
  // the file cannot be loaded.
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kSheetFontFile));
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QStringLiteral("DejaVu Sans") : families.first();
  }();
  return family;
}

QFont fontOf(int pixels, bool bold = false) {
  QFont font(fontFamily());
  font.setPixelSize(pixels);
  font.setBold(bold);
  // The same letters at any scale, with or without a screen's hinting.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QRect rectOf(const SheetRect& rect) { return QRect(rect.x, rect.y, rect.width, rect.height); }

}  // namespace

void prepareSheetDrawing() {
  // Qt chooses its platform plugin while the QGuiApplication is constructed, so setting the
  // variable later has no effect. A value already in the environment is replaced.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(keepQtQuiet);
}

ContactSheet::ContactSheet(const SheetLayout& layout, const QString& title, const QString& details)
    : layout_(layout), image_(layout.width, layout.height, QImage::Format_RGB32) {
  if (image_.isNull()) return;
  image_.fill(kBackground);
  QPainter painter(&image_);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRect band(layout.left, layout.margin, layout.width - 2 * layout.left, layout.headerHeight);
  // The details keep their room; a long name gives up its middle.
  const QFont plain = fontOf(layout.headerPixels);
  const QFont bold = fontOf(layout.headerPixels, true);
  // Details count for at most half the band. In a band of 960, details 200 wide leave 760 for the
  // name; details 600 wide count as 480 and leave 480.
  const int detailsWidth = std::min(QFontMetrics(plain).horizontalAdvance(details), band.width() / 2);
  const QString name = QFontMetrics(bold).elidedText(title, Qt::ElideMiddle, band.width() - detailsWidth);
  painter.setPen(kText);
  painter.setFont(bold);
  painter.drawText(band, Qt::AlignLeft | Qt::AlignTop, name);
  const int after = QFontMetrics(bold).horizontalAdvance(name);
  painter.setPen(kQuietText);
  painter.setFont(plain);
  // The details start right where the name ends, with no gap added here. A short name leaves them
  // more than the room reserved above.
  const QRect rest = band.adjusted(after, 0, 0, 0);
  painter.drawText(rest, Qt::AlignLeft | Qt::AlignTop,
                   QFontMetrics(plain).elidedText(details, Qt::ElideRight, rest.width()));
}

bool ContactSheet::placeStill(int cell, const void* packedDib, const QString& time, std::int32_t position) {
  BITMAPINFOHEADER info{};
  if (packedDib != nullptr) std::memcpy(&info, packedDib, sizeof info);
  const QRect place = rectOf(layout_.picture(cell));
  // A positive biHeight means bottom-up rows and is refused. biSize is also the offset to the
  // pixels below, so it must cover at least the header copied above.
  const bool fits = packedDib != nullptr && info.biBitCount == 24 && info.biWidth > 0 && info.biHeight < 0 &&
                    info.biSize >= static_cast<std::int32_t>(sizeof info);
  if (!fits) {
    placeMissing(cell, time, position);
    return false;
  }
  const auto* bits = static_cast<const uchar*>(packedDib) + info.biSize;
  // DIB rows are padded to a multiple of 4 bytes: 101 pixels take 303 bytes and a stride of 304.
  const qsizetype stride = (qsizetype{info.biWidth} * 3 + 3) / 4 * 4;
  // Read in place: the decoder's block stays valid until its next frame.
  const QImage still(bits, info.biWidth, -info.biHeight, stride, QImage::Format_BGR888);
  {
    // The enclosing block ends this painter before drawLabel opens its own, as an image takes one
    // active painter at a time.
    QPainter painter(&image_);
    if (still.size() == place.size()) {
      painter.drawImage(place.topLeft(), still);
    } else {
      // Averaged over each cell pixel's share of the picture, not sampled.
      painter.drawImage(place.topLeft(), still.scaled(place.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
  }
  drawLabel(cell, time, position);
  return true;
}

void ContactSheet::placeMissing(int cell, const QString& time, std::int32_t position) {
  {
    QPainter painter(&image_);
    painter.fillRect(rectOf(layout_.picture(cell)), kNoPicture);
  }
  drawLabel(cell, time, position);
}

// The label band is not cleared first, so a second label for the same cell would be drawn over the
// first.
void ContactSheet::drawLabel(int cell, const QString& time, std::int32_t position) {
  QPainter painter(&image_);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(fontOf(layout_.labelPixels));
  const QRect band = rectOf(layout_.label(cell)).adjusted(0, layout_.labelPixels / 3, 0, 0);
  painter.setPen(kText);
  painter.drawText(band, Qt::AlignLeft | Qt::AlignTop, time);
  painter.setPen(kQuietText);
  painter.drawText(band, Qt::AlignRight | Qt::AlignTop, QString::number(position));
}
