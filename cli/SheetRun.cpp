/*
 * Makes one video's contact sheet, from the opened stream to the image file. The stream's facts
 * settle the layout, and the layout settles the sizes asked of the decoder. The planned positions
 * are then decoded in order and placed cell by cell, the image is encoded in memory, and the bytes
 * are written in one go. Which stills were pictured is remembered throughout, because the list and
 * the record are filled in only once the fate of the file is known. The clash check builds its
 * paths with the same function as the writing, so the two agree.
 */
#include "cli/SheetRun.h"

#include "cli/ContactSheet.h"
#include "cli/OpenedVideo.h"
#include "cli/SheetLayout.h"
#include "cli/StreamTime.h"
#include "cli/SystemReason.h"
#include "image/JPEG.h"
#include "image/OutputFile.h"
#include "image/PNG.h"
#include "image/WebP.h"
#include "run/DecoderSetUp.h"

#include <QFileInfo>
#include <QFile>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace {

// What the header says of a stream beside its name.
struct StreamFacts {
  // The sides of the stream's frame rectangle; streamFacts() hands on only sides above 0.
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t aspectNum = 1;  // the pixels' shape
  std::int32_t aspectDen = 1;
  FOURCC handler = 0;
};

// The characters are read from the lowest byte up, so 0x34363248 gives "H264". Bytes outside
// printable ASCII are dropped and padding spaces trimmed; a code that leaves nothing, such as 0,
// reads "RGB".
QString fourccText(FOURCC code) {
  QString text;
  for (int i = 0; i < 4; ++i) {
    const char letter = static_cast<char>((code >> (8 * i)) & 0xff);
    if (letter >= 0x20 && letter < 0x7f) text += QLatin1Char(letter);
  }
  text = text.trimmed();
  return text.isEmpty() ? QStringLiteral("RGB") : text;
}

QString rateText(const Timeline& timeline) {
  const StreamRate rate = timeline.rate();
  if (!rate.known()) return QStringLiteral("? fps");
  // Three fixed decimals always leave a point in the text, and the stripping of zeros stops there:
  // 30000/1001 goes from "29.970" to "29.97", and 30/1 from "30.000" over "30." to "30", never to
  // "3".
  QString number = QString::number(static_cast<double>(rate.rate) / rate.scale, 'f', 3);
  while (number.endsWith(QLatin1Char('0'))) number.chop(1);
  if (number.endsWith(QLatin1Char('.'))) number.chop(1);
  return number + QStringLiteral(" fps");
}

// "  ·  00:01:00  ·  1920×1080  ·  25 fps  ·  H264", to follow the file's name.
QString headerDetails(const OpenedVideo& video, const StreamFacts& facts) {
  QString size = QStringLiteral("%1\u00d7%2").arg(facts.width).arg(facts.height);
  if (facts.aspectNum != facts.aspectDen) {
    size += QStringLiteral(" (pixel %1:%2)").arg(facts.aspectNum).arg(facts.aspectDen);
  }
  // The frame count, used as a position, is the one after the last frame, so its time is where the
  // last frame ends.
  const QString length = video.timeline.known() ? streamClockText(video.nLength, video.timeline)
                                                : QStringLiteral("%1 frames").arg(video.nLength);
  const QString dot = QStringLiteral("  \u00b7  ");
  return dot + length + dot + size + dot + rateText(video.timeline) + dot + fourccText(facts.handler);
}

// Besides returning the facts, this fills `opened` with the stream's header; runSheet() passes the
// same object on to openDecoderFor().
std::optional<StreamFacts> streamFacts(const OpenedVideo& video, RunDecoder& opened) {
  if (!readStreamFacts(video.file.get(), video.stream.get(), opened)) return std::nullopt;
  const AVISTREAMINFOA& info = opened.streamInfo;
  StreamFacts facts;
  facts.width = info.rcFrame.right - info.rcFrame.left;
  facts.height = info.rcFrame.bottom - info.rcFrame.top;
  facts.handler = info.fccHandler;
  // Without a pixel shape the pixels count as square. Both numbers are set again, so nothing a
  // failed call left in them is used.
  if (AVIStreamSampleAspect(video.stream.get(), &facts.aspectNum, &facts.aspectDen) != 0) {
    facts.aspectNum = facts.aspectDen = 1;
  }
  // Later steps rely on sides of at least 1: std::clamp in decodedSide() needs a lower bound no
  // higher than its upper one, which a negative side would turn round.
  if (facts.width <= 0 || facts.height <= 0) return std::nullopt;
  return facts;
}

// A side of the picture the decoder delivers for a cell's side `cell` of a frame's side `frame`:
// the cell's own where the decoder scales that far (a quarter to four times the frame), else the
// nearest it does, the sheet's painter scaling the rest of the way.
int decodedSide(int cell, int frame) { return std::clamp(cell, (frame + 3) / 4, 4 * frame); }

// The decoder's format for the cells: 24-bit top-down rows of the picture size, or of the size
// nearest to it that the decoder scales to.
BITMAPINFOHEADER cellFormat(const SheetLayout& layout, const StreamFacts& facts) {
  BITMAPINFOHEADER wanted{};
  wanted.biSize = sizeof wanted;
  // Each side is limited by itself. For a frame 1920 wide the limits are 480 and 7680, so a
  // picture 320 wide is decoded at 480. The quarter is rounded up: 1918 gives 480, as 479 would be
  // less than a quarter.
  wanted.biWidth = decodedSide(layout.pictureWidth, facts.width);
  wanted.biHeight = -decodedSide(layout.pictureHeight, facts.height);
  wanted.biPlanes = 1;
  wanted.biBitCount = 24;
  wanted.biCompression = BI_RGB;
  return wanted;
}

// The sheet's file in `format`; empty when it cannot be encoded.
std::vector<std::uint8_t> encodedSheet(const QImage& image, FrameFormat format, std::int32_t quality) {
  // The layout points into the pixels of `image` without copying them, so the image must stay
  // unchanged until the encoder returns. The bit count below holds only for an image of 32 bits a
  // pixel.
  DibLayout layout;
  layout.width = image.width();
  layout.height = -image.height();  // top-down rows
  layout.bitCount = 32;
  layout.compression = BI_RGB;
  layout.sizeImage = static_cast<std::int32_t>(image.sizeInBytes());
  layout.bits = image.constBits();
  std::vector<std::uint8_t> bytes;
  bool encoded = false;
  switch (format) {
    case FrameFormat::png:
      encoded = encodePngFile(layout, bytes);
      break;
    case FrameFormat::webp:
      encoded = encodeWebpFile(layout, quality, bytes);
      break;
    // A sheet is not written as BMP: that format gives a JPEG here and the .jpg ending in
    // sheetPath(). The two choices must change together.
    case FrameFormat::jpeg:
    case FrameFormat::bmp:
      encoded = encodeJpegFile(layout, quality, bytes) == JpegSaveResult::Saved;
      break;
  }
  // Emptiness is the only sign of failure runSheet() looks at, so no partial output may remain.
  if (!encoded) bytes.clear();
  return bytes;
}

// Writes `bytes` under `path` whole, as every image is written (OutputFile.h): what was there
// is replaced only once every byte is written. The reason when it cannot be.
std::optional<QString> writeWhole(const QString& path, const std::vector<std::uint8_t>& bytes) {
  OutputFile file(QFile::encodeName(path).toStdString());
  // The commit is reached only after a full write; the error read below belongs to whichever of
  // the two failed.
  if (file.write(bytes.data(), bytes.size()) && file.commit()) return std::nullopt;
  return systemReason(file.error());
}

}  // namespace

// The slash is added only where it lacks, so "out" and "out/" both give "out/clip_hoja.jpg" for
// the base name "clip".
QString sheetPath(const QString& destination, const QString& baseName, FrameFormat format) {
  const QString folder = destination.endsWith(QLatin1Char('/')) ? destination : destination + QLatin1Char('/');
  const QString extension = format == FrameFormat::png    ? QStringLiteral("_hoja.png")
                            : format == FrameFormat::webp ? QStringLiteral("_hoja.webp")
                                                          : QStringLiteral("_hoja.jpg");
  return folder + baseName + extension;
}

std::optional<NameClash> findSheetClash(const std::vector<PlannedFile>& files, const QString& destination,
                                        FrameFormat format) {
  std::map<QString, const PlannedFile*> named;
  for (const PlannedFile& file : files) {
    const QString path = sheetPath(destination, file.baseName, format);
    // emplace leaves an entry already there untouched, so on a clash `at` still leads to the
    // earlier file. The map holds pointers into `files`, which does not change meanwhile.
    const auto [at, added] = named.emplace(path, &file);
    if (!added) return NameClash{at->second->shown, file.shown, QFileInfo(path).fileName()};
  }
  return std::nullopt;
}

FileOutcome runSheet(const PlannedFile& file, const RunSettings& settings, const SheetSettings& sheet, Console& console,
                     CommandStop& stop) {
  const std::int64_t stills = file.positions.count();
  std::int64_t drawn = 0;
  // For the ways out before the stills are finished. `drawn` is captured by reference, so the
  // count is the one at the time of the call: all stills before the loop, 9 of 12 when a stop is
  // seen at k = 3. An empty reason, as for a stop, prints nothing.
  const auto failed = [&](const QString& why, FileOutcome outcome) {
    if (!why.isEmpty()) console.message(file.shown, why);
    console.imagesNotComing(stills - drawn);
    return outcome;
  };
  const OpenedVideo* video = file.video.get();
  RunDecoder opened;
  const std::optional<StreamFacts> facts = streamFacts(*video, opened);
  if (!facts) return failed(QStringLiteral("Error al generar BMPs!"), FileOutcome::imagesMissing);
  // The sides go in as a ratio that includes the pixels' shape: 720×576 with pixels of 16:15 gives
  // 11520 to 8640, which is 4:3. The products are taken in 64 bits so that they cannot overflow.
  const std::optional<SheetLayout> layout =
      sheetLayout(sheet.width, sheet.grid, std::int64_t{facts->width} * facts->aspectNum,
                  std::int64_t{facts->height} * facts->aspectDen);
  if (!layout) {
    return failed(
        QStringLiteral("la hoja sería demasiado alta para sus frames: pruebe con menos filas o menos --ancho"),
        FileOutcome::imagesMissing);
  }
  // Where the frame rectangle is unlike the coded size: whole frames, as a run of stills takes them.
  std::array<BITMAPINFOHEADER, 2> formats{cellFormat(*layout, *facts), cellFormat(*layout, *facts)};
  formats[1].biWidth = facts->width;
  formats[1].biHeight = -facts->height;
  // The request travels in the format header itself, so both candidates must carry it.
  if (!settings.shape.storedColours) {
    for (BITMAPINFOHEADER& format : formats) format.biClrImportant = kWantBt709Colours;
  }
  if (!openDecoderFor(video->stream.get(), formats, opened)) {
    return failed(QStringLiteral("No se encuentra el codec de compresion!"), FileOutcome::imagesMissing);
  }
  ContactSheet drawing(*layout, QFileInfo(file.shown).fileName(), headerDetails(*video, *facts));
  if (drawing.isNull()) return failed(QStringLiteral("Error al generar BMPs!"), FileOutcome::imagesMissing);

  std::vector<bool> pictured(static_cast<std::size_t>(stills), false);
  for (std::int64_t k = 0; k < stills; ++k) {
    if (stop.requested()) return failed(QString(), FileOutcome::imagesMissing);
    const std::int32_t position = file.positions.at(k);
    const QString time = stillLabelText(position, video->timeline);
    const int cell = static_cast<int>(k);
    // A still that cannot be placed does not end the loop, and the cell follows k, so the stills
    // after it keep their places.
    pictured[static_cast<std::size_t>(k)] =
        drawing.placeStill(cell, AVIStreamGetFrame(opened.decoder.get(), position), time, position);
    if (pictured[static_cast<std::size_t>(k)]) console.imageWritten(file.shown, position);
    ++drawn;
  }
  const std::int64_t missing = stills - std::count(pictured.begin(), pictured.end(), true);
  console.imagesNotComing(missing);

  const QString path = sheetPath(file.destination, file.baseName, settings.format);
  const std::vector<std::uint8_t> bytes = encodedSheet(drawing.image(), settings.format, settings.quality);
  // From here on `failure` covers both encoding and writing; when it is empty the sheet is in
  // place.
  std::optional<QString> failure =
      bytes.empty() ? std::optional<QString>(QStringLiteral("no se pudo codificar")) : std::nullopt;
  // The last moment a stop leaves nothing behind.
  if (stop.requested()) return FileOutcome::imagesMissing;
  if (!failure) failure = writeWhole(path, bytes);
  if (failure) {
    console.message(file.shown,
                    QStringLiteral("No se pudo escribir la hoja ") + path + QStringLiteral(": ") + *failure);
  }
  if (settings.list != nullptr) {
    for (std::int64_t k = 0; k < stills; ++k) {
      const std::int32_t position = file.positions.at(k);
      // A still names the sheet only if the sheet was written and the still is in it. After a
      // failed write every still gets an empty path, even those that were drawn.
      const bool shown = !failure && pictured[static_cast<std::size_t>(k)];
      settings.list->add(file.shown, position, streamTimeText(position, video->timeline), shown ? path : QString(),
                         noteOf(file, position));
    }
  }
  // In the record, as in the list, each still drawn names the sheet.
  for (std::int64_t k = 0; settings.record != nullptr && k < stills; ++k) {
    const std::int32_t position = file.positions.at(k);
    const bool shown = !failure && pictured[static_cast<std::size_t>(k)];
    settings.record->still(file.shown, position, streamTimeText(position, video->timeline), shown ? path : QString(),
                           shown ? StillStatus::written : StillStatus::missing);
  }
  if (missing > 0) {
    console.message(file.shown, QStringLiteral("No se pudieron leer %1 de %2 frames!").arg(missing).arg(stills));
  }
  // A sheet written with some stills missing still counts as incomplete.
  return failure || missing > 0 ? FileOutcome::imagesMissing : FileOutcome::complete;
}
