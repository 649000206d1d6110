// --hoja through the built command: which positions a sheet shows for several grids and ranges
// (against the rule worked out here by brute force), each cell's picture against FFmpeg's decode
// of its position scaled to the cell, the sheet's geometry, text where the header and the labels
// go, non-square pixels, several files at once and the options a sheet refuses.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/AviWriter.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/FramePattern.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ContactSheetTest = CommandFolderTest;

// One line of the list: position, time and image.
struct Listed {
  int position = 0;
  std::string time;
  // Empty for a still that gave no picture.
  std::string image;
};

// Splits each line at its tabs into four fields and keeps the last three. A line of another shape
// fails the test but does not stop the parsing, so the remaining lines still reach the caller's
// comparison.
std::vector<Listed> listedOf(const std::string& out) {
  std::vector<Listed> lines;
  std::istringstream text(out);
  std::string line;
  while (std::getline(text, line)) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, '\t')) fields.push_back(field);
    // getline yields no last field when the line ends in a tab, so an empty image leaves three
    // fields; the fourth is put back here.
    if (fields.size() == 3) fields.emplace_back();
    if (fields.size() != 4) {
      ADD_FAILURE() << "not a list line: " << line;
      continue;
    }
    lines.push_back(Listed{std::stoi(fields[1]), fields[2], fields[3]});
  }
  return lines;
}

std::vector<int> positionsOf(const std::vector<Listed>& lines) {
  std::vector<int> positions;
  for (const Listed& line : lines) positions.push_back(line.position);
  return positions;
}

// The rule, by search: for still k of `cells` over positions first..last at rate / scale, the
// position whose time is nearest start + (k + 1/2) length / cells, the earlier of two as near;
// every position once when there are no more of them than cells. Times are compared exactly, all
// multiplied by 2 × cells × rate.
std::vector<int> expectedStills(int first, int last, int cells, std::int64_t scale) {
  // Both ends of the range count: 5 to 44 is 40 positions.
  const std::int64_t count = last - first + 1;
  if (count <= cells) return positionsFrom(first, last);
  std::vector<int> stills;
  for (int k = 0; k < cells; ++k) {
    // Position p stands at 2 × cells × p × scale on this axis. For 4 cells over 5 to 44 at scale 1
    // the targets are 80, 160, 240 and 320, which divided by 8 give positions 10, 20, 30 and 40.
    const std::int64_t target = 2 * cells * first * scale + (2 * k + 1) * count * scale;
    int best = first;
    for (int p = first; p <= last; ++p) {
      // The strict comparison keeps the earlier of two equally near positions: 10 cells over 0 to
      // 29 aim first at 1.5, and 1 wins over 2.
      if (std::llabs(2 * cells * p * scale - target) < std::llabs(2 * cells * best * scale - target)) best = p;
    }
    stills.push_back(best);
  }
  return stills;
}

// The sheet's geometry as the manual page gives it.
struct Geometry {
  int width = 0;
  int height = 0;
  int margin = 0;
  int headerHeight = 0;
  int labelHeight = 0;
  // The x of the first column, which takes in half of the pixels that the division into columns
  // leaves over.
  int left = 0;
  int pictureWidth = 0;
  int pictureHeight = 0;
  int columns = 0;

  // Cells count from 0 along the rows. Columns stand a margin apart, but rows follow one another
  // with no gap: the label of one row ends where the next row's picture begins.
  QRect picture(int cell) const {
    const int column = cell % columns;
    const int row = cell / columns;
    return QRect(left + column * (pictureWidth + margin), margin + headerHeight + row * (pictureHeight + labelHeight),
                 pictureWidth, pictureHeight);
  }
  QRect label(int cell) const {
    // QRect's bottom is the last row inside the rectangle, so the label starts one below it.
    return QRect(picture(cell).bottomLeft() + QPoint(0, 1), QSize(pictureWidth, labelHeight));
  }
  // Indented by `left` on both sides, so the header lines up with the pictures and not with the
  // margin.
  QRect header() const { return QRect(left, margin, width - 2 * left, headerHeight); }
};

// A sheet `width` wide of columns × rows whose frames show at displayWidth : displayHeight.
Geometry geometryOf(int width, int columns, int rows, int displayWidth, int displayHeight) {
  Geometry g;
  g.width = width;
  g.columns = columns;
  g.margin = std::max(4, width / 100);
  // There is a margin before, between and after the columns, one more than there are columns. The
  // division rounds down: 701 wide with 3 columns has margins of 7 and pictures of (701 - 28) / 3
  // = 224.
  g.pictureWidth = (width - (columns + 1) * g.margin) / columns;
  // The height follows the shape on display, not the stored one: pictures 311 wide of a frame
  // shown at 512:288 are 175 high, rounded from 174.9.
  g.pictureHeight = static_cast<int>(std::lround(static_cast<double>(g.pictureWidth) * displayHeight / displayWidth));
  // Centres the columns. For 701 wide, 701 - 672 - 14 leaves 15, so `left` is 7 and the odd pixel
  // falls on the right.
  g.left = (width - columns * g.pictureWidth - (columns - 1) * g.margin) / 2;
  // Two lines of text whose size follows the sheet's width within limits: 400 / 64 is 6, raised to
  // 10, so the header is 20 high. The labels below do the same with the picture's width.
  g.headerHeight = 2 * std::clamp(width / 64, 10, 26);
  g.labelHeight = 2 * std::clamp(g.pictureWidth / 20, 9, 17);
  g.height = 2 * g.margin + g.headerHeight + rows * (g.pictureHeight + g.labelHeight);
  return g;
}

// The part `rect` of `sheet` as a 24-bit bottom-up DIB.
testsupport::DibImage cropOf(const QImage& sheet, const QRect& rect) {
  // `sheet` must be in Format_RGB888, as sheetAt gives it, since the rows are read as three bytes
  // a pixel. The rectangle has to lie inside the sheet; the callers check the sheet's size first.
  testsupport::DibImage dib = testsupport::DibImage::blank(rect.width(), rect.height());
  for (int y = 0; y < rect.height(); ++y) {
    const uchar* from = sheet.constScanLine(rect.y() + y) + 3 * rect.x();
    std::uint8_t* to = dib.rowFromTop(y);
    for (int x = 0; x < rect.width(); ++x) {
      // The image holds red, green, blue and the DIB blue, green, red, so the outer two bytes
      // change places.
      to[3 * x] = from[3 * x + 2];
      to[3 * x + 1] = from[3 * x + 1];
      to[3 * x + 2] = from[3 * x];
    }
  }
  return dib;
}

// Pixels of `rect` darker than text on the sheet's light background.
int darkPixels(const QImage& sheet, const QRect& rect) {
  int dark = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      // Grey runs from 0 to 255. The background is expected above 200, so 110 leaves out the paler
      // pixels at the smoothed edges of the letters.
      if (qGray(sheet.pixel(x, y)) < 110) ++dark;
    }
  }
  return dark;
}

// Whether every pixel of `rect` has the colour `colour`.
bool plain(const QImage& sheet, const QRect& rect, QRgb colour) {
  // The comparison is exact, so it suits a PNG sheet; JPEG's losses could shift single pixels. The
  // bounds are inclusive, as QRect's right and bottom are.
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      if (sheet.pixel(x, y) != colour) return false;
    }
  }
  return true;
}

// A missing or unreadable file gives a null image, which the callers' size checks then report.
QImage sheetAt(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB888); }

struct PositionCase {
  const char* what;
  int frames;
  std::uint32_t start;
  std::uint32_t rate;
  std::uint32_t scale;
  QStringList arguments;  // before the grid
  const char* grid;
  // The positions the arguments should select, worked out by hand. Times count from position 0,
  // not from the clip's start: at 25 a second, 0.41s lies between position 10 (0.40 s) and 11
  // (0.44 s), so the range begins at 11, and 1s is position 25 itself. At 30000/1001, 1s to 3s
  // gives 30 (1.001 s) to 89 (2.970 s).
  int first;  // the range's positions
  int last;
};

TEST_F(ContactSheetTest, TheStillsAreSpreadEvenlyOverTheRangeEachOnceOnAShortOne) {
  const std::vector<PositionCase> cases{
      {"four of 40", 40, 5, 25, 1, {}, "2x2", 5, 44},
      {"three of 40, between frames", 40, 5, 25, 1, {}, "3x1", 5, 44},
      {"twenty of 40", 40, 5, 25, 1, {}, "4x5", 5, 44},
      {"thirty of 40", 40, 5, 25, 1, {}, "6x5", 5, 44},
      {"ten of 30, every point halfway between two frames", 30, 0, 25, 1, {}, "2x5", 0, 29},
      {"one of 30: the middle", 30, 0, 25, 1, {}, "1x1", 0, 29},
      {"a range by position", 40, 5, 25, 1, {"--desde", "10", "--hasta", "20"}, "2x2", 10, 20},
      {"a range by time", 40, 5, 25, 1, {"--desde", "0.41s", "--hasta", "1s"}, "3x2", 11, 25},
      {"at 29.97", 100, 0, 30000, 1001, {}, "3x2", 0, 99},
      {"at 29.97, a range", 100, 0, 30000, 1001, {"--desde", "1s", "--hasta", "3s"}, "5x1", 30, 89},
      {"as many frames as cells", 9, 0, 25, 1, {}, "3x3", 0, 8},
      {"fewer frames than cells", 6, 3, 25, 1, {}, "3x3", 3, 8},
      {"a range shorter than the grid", 40, 5, 25, 1, {"--desde", "40"}, "2x3", 40, 44},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The pictures are not looked at here, so tiny frames keep the many runs short.
    testsupport::HandBuiltAvi clip = clipOf(c.frames, c.start, 9, 5);
    clip.rate = c.rate;
    clip.scale = c.scale;
    writeClip(here() + "/clip.avi", clip);
    // The folder is made anew for each case, or the sheet of the case before could stand in for
    // one that was not written.
    QDir(out()).removeRecursively();
    QDir(here()).mkdir("out");
    const CommandResult result = runCommand(QStringList{"-d", "out", "--lista", "-", "--ancho", "400"} + c.arguments +
                                                QStringList{"--hoja", c.grid, "clip.avi"},
                                            here());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(filesIn(out()), std::set<QString>{"clip_hoja.jpg"});
    const std::vector<Listed> lines = listedOf(result.out);
    const QString grid = c.grid;
    const int cells = grid.section('x', 0, 0).toInt() * grid.section('x', 1, 1).toInt();
    // Besides the choice of stills, this checks their order and, on a short range, that no
    // position is repeated to fill the grid.
    EXPECT_EQ(positionsOf(lines), expectedStills(c.first, c.last, cells, c.scale));
    for (const Listed& line : lines) {
      EXPECT_EQ(line.image, "out/clip_hoja.jpg");
      // The time shown is the position's, rounded up to the last digit shown.
      const QStringList clock = QString::fromStdString(line.time).split(':');
      ASSERT_EQ(clock.size(), 3) << line.time;
      const QString fraction = clock[2].section('.', 1);
      std::int64_t unit = 1;
      // `unit` becomes 10 to the number of decimals shown, so the check does not depend on how
      // many the command prints; with no decimals it stays 1.
      for (int i = 0; i < fraction.size(); ++i) unit *= 10;
      const std::int64_t shown = ((clock[0].toLongLong() * 60 + clock[1].toLongLong()) * 60 +
                                  clock[2].section('.', 0, 0).toLongLong()) * unit + fraction.toLongLong();
      // shown / unit - position × scale / rate, in [0, 1 / unit).
      const std::int64_t over = shown * c.rate - std::int64_t{line.position} * c.scale * unit;
      EXPECT_GE(over, 0) << line.time;
      EXPECT_LT(over, std::int64_t{c.rate}) << line.time;
    }
  }
}

// A file made at test time, and the shape its frames show at.
struct PictureCase {
  const char* what;
  std::function<void(const std::string& path)> make;
  int frames;
  // The shape after the pixels' own proportions are applied: 352 pixels of 16:11 show as 352 × 16
  // / 11 = 512 across, against 288 down.
  int displayWidth;
  int displayHeight;
  int codedWidth;  // what FFmpeg decodes, before scaling to the cell
  int codedHeight;
  int width;  // --ancho
  int columns;
  int rows;
};

TEST_F(ContactSheetTest, EachCellHoldsFfmpegsPictureOfItsPositionScaledToTheCellInTheDisplaysProportions) {
  const std::vector<PictureCase> cases{
      {"H.264 with B-frames, an awkward cell size",
       [](const std::string& path) {
         testsupport::AviFixture f;
         f.codec = AV_CODEC_ID_H264;
         f.encoderName = "libx264";
         f.pixelFormat = AV_PIX_FMT_YUV420P;
         f.width = 174;
         f.height = 98;
         f.frames = 50;
         // Short key frame intervals with B-frames make the wanted frame differ from the one read
         // last, so a still taken in decoding order would show as a neighbour's picture.
         f.gopSize = 12;
         f.maxBFrames = 2;
         testsupport::writeAvi(f, path);
       },
       50, 174, 98, 174, 98, 701, 3, 2},
      {"MPEG-4 of pixels 16:11 wide (a 352x288 frame shown at 16:9)",
       [](const std::string& path) {
         testsupport::ffmpegCliWrite("-f lavfi -i testsrc2=size=352x288:rate=25:duration=2 -vf setsar=16/11 "
                                     "-c:v mpeg4 -q:v 2 -bf 2 -g 12",
                                     path);
       },
       50, 512, 288, 352, 288, 640, 2, 2},
      {"a frame more than four times the cell",
       [](const std::string& path) {
         testsupport::ffmpegCliWrite("-f lavfi -i testsrc2=size=1280x720:rate=25:duration=0.8 -c:v mpeg4 -q:v 2 -g 10",
                                     path);
       },
       20, 1280, 720, 1280, 720, 640, 3, 2},
      {"one column, a small frame scaled up",
       [](const std::string& path) {
         testsupport::AviFixture f;
         f.codec = AV_CODEC_ID_MPEG4;
         f.pixelFormat = AV_PIX_FMT_YUV420P;
         f.width = 66;
         f.height = 50;
         f.frames = 20;
         f.quantiser = 2;
         testsupport::writeAvi(f, path);
       },
       20, 66, 50, 66, 50, 300, 1, 3},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (here() + "/video.avi").toStdString();
    // The four makers write to the same path, each replacing the video of the case before.
    ASSERT_NO_THROW(c.make(path));
    QDir(out()).removeRecursively();
    QDir(here()).mkdir("out");
    const QString grid = QString("%1x%2").arg(c.columns).arg(c.rows);
    // PNG keeps the cells as they were drawn, so the differences measured below come from decoding
    // and scaling, not from a second compression.
    const CommandResult result = runCommand(
        {"-d", "out", "-f", "png", "--lista", "-", "--ancho", QString::number(c.width), "--hoja", grid, "video.avi"},
        here());
    ASSERT_EQ(result.status, 0) << result.err;
    const Geometry g = geometryOf(c.width, c.columns, c.rows, c.displayWidth, c.displayHeight);
    const QImage sheet = sheetAt(out() + "/video_hoja.png");
    // Comes before any cropping: with another size the cell rectangles would miss their pictures
    // or reach outside the image.
    ASSERT_EQ(sheet.size(), QSize(g.width, g.height));
    std::vector<testsupport::DibImage> reference;
    // FFmpeg decodes the whole file, not just the stills, because the neighbours of each still are
    // needed too. It scales straight to the cell's size, so the two pictures compare pixel by
    // pixel.
    ASSERT_NO_THROW(reference = testsupport::ffmpegCliFrames(path, g.pictureWidth, g.pictureHeight,
                                                             "scale=" + std::to_string(g.pictureWidth) + ":" +
                                                                 std::to_string(g.pictureHeight) + ":flags=bicubic"));
    ASSERT_EQ(static_cast<int>(reference.size()), c.frames);
    const std::vector<int> stills = positionsOf(listedOf(result.out));
    // This also ties the list to the picture check: the positions printed choose the reference
    // frames. These files start at position 0, so a position is an index into `reference`, and the
    // scale can be 1 because it multiplies every term of the rule alike.
    ASSERT_EQ(stills, expectedStills(0, c.frames - 1, c.columns * c.rows, 1));
    for (std::size_t k = 0; k < stills.size(); ++k) {
      SCOPED_TRACE("still " + std::to_string(k) + " at " + std::to_string(stills[k]));
      const testsupport::DibImage cell = cropOf(sheet, g.picture(static_cast<int>(k)));
      const int p = stills[k];
      const testsupport::ImageDiff diff = testsupport::compareDib(cell, reference[static_cast<std::size_t>(p)]);
      // Some difference is allowed, as the two sides need not scale or round alike; the comparison
      // with the neighbours is what tells one frame from the next.
      EXPECT_LT(diff.meanAbs, 3.0);
      // Its own frame, not a neighbour: the neighbours are further off.
      for (int other : {p - 1, p + 1}) {
        // The first and last frames have a neighbour on one side only.
        if (other < 0 || other >= c.frames) continue;
        EXPECT_LT(diff.meanAbs, testsupport::compareDib(cell, reference[static_cast<std::size_t>(other)]).meanAbs);
      }
    }
  }
}

TEST_F(ContactSheetTest, TheHeaderAndEachLabelHoldTextAndTheCellsNoStillFillsStayEmpty) {
  // Five frames on a 3×3 grid: four cells stay empty.
  writeClip(here() + "/clip.avi", clipOf(5, 0, 37, 23));
  // PNG again, because the empty areas are compared for one exact colour.
  const CommandResult result =
      runCommand({"-d", "out", "-f", "png", "--ancho", "620", "--hoja", "3x3", "clip.avi"}, here());
  ASSERT_EQ(result.status, 0) << result.err;
  const Geometry g = geometryOf(620, 3, 3, 37, 23);
  const QImage sheet = sheetAt(out() + "/clip_hoja.png");
  ASSERT_EQ(sheet.size(), QSize(g.width, g.height));
  // The corner lies in the margin, where nothing is drawn, so its colour stands for the background
  // in the checks that follow.
  const QRgb background = sheet.pixel(0, 0);
  EXPECT_GT(qGray(background), 200);
  EXPECT_GT(darkPixels(sheet, g.header()), 100);
  // Nothing drawn in the margins.
  EXPECT_TRUE(plain(sheet, QRect(0, 0, g.width, g.margin), background));
  EXPECT_TRUE(plain(sheet, QRect(0, g.height - g.margin, g.width, g.margin), background));
  EXPECT_TRUE(plain(sheet, QRect(0, g.margin, g.left, g.height - 2 * g.margin), background));
  for (int cell = 0; cell < 9; ++cell) {
    SCOPED_TRACE("cell " + std::to_string(cell));
    // Stills fill the grid along the rows, so the five take the first row and two cells of the
    // second.
    if (cell < 5) {
      EXPECT_GT(darkPixels(sheet, g.label(cell)), 20);
      EXPECT_FALSE(plain(sheet, g.picture(cell), background));
    } else {
      // The label sits directly under its picture, so the united rectangle covers the whole cell
      // and nothing beyond it.
      EXPECT_TRUE(plain(sheet, g.picture(cell).united(g.label(cell)), background));
    }
  }
}

TEST_F(ContactSheetTest, AStillWithoutAPictureIsAGreyCellCountedAndListedWithoutTheSheet) {
  // Positions 5 to 16; the chunk of position 10 is cut short, so it gives no picture.
  const testsupport::HandBuiltAvi whole = clipOf(12);
  testsupport::HandBuiltAvi damaged = whole;
  damaged.chunkBody = [whole](int k) {
    Bytes rows = testsupport::handBuiltFrame(whole, k).bytes;
    // `k` counts chunks from 0 while the positions start at 5, so chunk 5 is position 10.
    if (k == 5) rows.resize(10);
    return rows;
  };
  writeClip(here() + "/roto.avi", damaged);
  const CommandResult result =
      runCommand({"-d", "out", "-f", "png", "--ancho", "400", "--lista", "-", "--hoja", "3x2", "roto.avi"}, here());
  EXPECT_EQ(result.status, 1);
  // The count is out of the 6 stills asked for, not out of the clip's 12 frames.
  EXPECT_EQ(result.err, "roto.avi: No se pudieron leer 1 de 6 frames!\n");
  const std::vector<Listed> lines = listedOf(result.out);
  // Twelve positions over six cells make steps of two: the first point is 5 + 1 = 6, the next 8,
  // and so on. The failed still keeps its place in the list instead of being dropped or replaced
  // by a neighbour.
  ASSERT_EQ(positionsOf(lines), (std::vector<int>{6, 8, 10, 12, 14, 16}));
  for (const Listed& line : lines)
    EXPECT_EQ(line.image, line.position == 10 ? "" : "out/roto_hoja.png") << line.position;
  const Geometry g = geometryOf(400, 3, 2, 33, 17);
  const QImage sheet = sheetAt(out() + "/roto_hoja.png");
  // Position 10 is the third still, so it is cell 2, the last of the first row.
  ASSERT_EQ(sheet.size(), QSize(g.width, g.height));
  // The cell of position 10 is one plain colour apart from the background, and still labelled.
  const QRgb grey = sheet.pixel(g.picture(2).topLeft());
  EXPECT_NE(grey, sheet.pixel(0, 0));
  EXPECT_TRUE(plain(sheet, g.picture(2), grey));
  EXPECT_GT(darkPixels(sheet, g.label(2)), 20);
  // Rules out a sheet in which the failure has spread to the cells of the stills that could be
  // read.
  for (int cell : {0, 1, 3, 4, 5}) EXPECT_FALSE(plain(sheet, g.picture(cell), grey)) << cell;
}

TEST_F(ContactSheetTest, ADryRunListsTheSheetsStillsAndDrawsNothing) {
  writeClip(here() + "/clip.avi", clipOf(40, 5));
  const CommandResult result = runCommand({"-d", "out", "--sin-escribir", "--hoja", "2x2", "clip.avi"}, here());
  ASSERT_EQ(result.status, 0) << result.err;
  // No --lista is given: a dry run prints its list on standard output by itself. The stills are
  // 10, 20, 30 and 40, as in a real run over this clip.
  EXPECT_EQ(positionsOf(listedOf(result.out)), expectedStills(5, 44, 4, 1));
  EXPECT_TRUE(filesIn(out()).empty());
}

TEST_F(ContactSheetTest, OptionsThatMakeNoSenseWithASheetAreRefused) {
  // The file exists and is readable, so a refusal can only come from the options.
  writeClip(here() + "/clip.avi", clipOf(10));
  struct Refused {
    QStringList arguments;
    std::string message;
  };
  const std::vector<Refused> cases{
      {{"--hoja", "4x5", "-s", "10"}, "--hoja toma sus frames repartidos por el rango: no va junto con --saltar"},
      {{"--cada", "1s", "--hoja", "4x5"}, "--hoja toma sus frames repartidos por el rango: no va junto con --cada"},
      {{"--hoja", "4x5", "-f", "bmp"}, "--hoja se escribe como jpg, png o webp, no como bmp"},
      {{"--hoja", "4x5", "--solo-claves"},
       "--hoja toma sus frames repartidos por el rango: no va junto con --solo-claves"},
      {{"--continuar", "--hoja", "4x5"}, "--hoja escribe la hoja entera o nada: no va junto con --continuar"},
      {{"--hoja", "4"}, "hoja no válida '4' (--hoja): use COLUMNASxFILAS, cada una de 1 a 100 (4x5)"},
      {{"--hoja", "0x5"}, "hoja no válida '0x5' (--hoja): use COLUMNASxFILAS, cada una de 1 a 100 (4x5)"},
      {{"--hoja", "4x5x2"}, "hoja no válida '4x5x2' (--hoja): use COLUMNASxFILAS, cada una de 1 a 100 (4x5)"},
      {{"--hoja", "4x5", "--ancho", "150"},
       "ancho no válido '150' (--ancho): use un número de píxeles de 200 a 16000"},
      {{"--hoja", "4x5", "--ancho", "1600px"},
       "ancho no válido '1600px' (--ancho): use un número de píxeles de 200 a 16000"},
      {{"--hoja", "100x1"}, "--ancho 1600 no da para 100 columnas: cada imagen tendría menos de 16 píxeles"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const CommandResult result = runCommand(QStringList{"-d", "out"} + c.arguments + QStringList{"clip.avi"}, here());
    EXPECT_EQ(result.status, 2);
    // The whole text is compared, so a second message or a different closing line fails as well.
    EXPECT_EQ(result.err, usageError(c.message));
    EXPECT_TRUE(filesIn(out()).empty());
  }
}

TEST_F(ContactSheetTest, SeveralFilesAtOnceEachGetTheirSheetAndTwoOfOneNameAreRefused) {
  for (const char* name : {"a", "b", "c"})
    writeClip(here() + "/" + name + ".avi", clipOf(12 + name[0] - 'a', 0, 40, 30));
  const CommandResult result =
      runCommand({"-d", "out", "-j", "2", "--ancho", "400", "--hoja", "2x2", "a.avi", "b.avi", "c.avi"}, here());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(filesIn(out()), (std::set<QString>{"a_hoja.jpg", "b_hoja.jpg", "c_hoja.jpg"}));
  // The clips have 12, 13 and 14 frames but one frame size, so a single geometry serves all three
  // sheets.
  const Geometry g = geometryOf(400, 2, 2, 40, 30);
  for (const char* name : {"a", "b", "c"})
    EXPECT_EQ(QImage(out() + "/" + name + "_hoja.jpg").size(), QSize(g.width, g.height));

  // The sheet is named after the file without its folder, so a.avi and other/a.avi meet at
  // a_hoja.jpg.
  ASSERT_TRUE(QDir(here()).mkdir("other"));
  writeClip(here() + "/other/a.avi", clipOf(12));
  // Clears the sheets of the first run, so that the empty folder at the end shows the refusal came
  // before any writing.
  QDir(out()).removeRecursively();
  QDir(here()).mkdir("out");
  const CommandResult clash = runCommand({"-d", "out", "--hoja", "2x2", "a.avi", "other/a.avi"}, here());
  EXPECT_EQ(clash.status, 2);
  EXPECT_EQ(clash.err,
            "cinestrip-cli: a.avi y other/a.avi escribirían la misma imagen a_hoja.jpg: genere cada uno por "
            "separado con otro --nombre o --destino\n");
  EXPECT_TRUE(filesIn(out()).empty());
}

TEST_F(ContactSheetTest, DrawsWithoutADisplayWhateverPlatformTheEnvironmentNames) {
  writeClip(here() + "/a.avi", clipOf(8, 0));
  CommandStart start;
  start.arguments = {"-d", "out", "--ancho", "300", "--hoja", "2x2", "a.avi"};
  start.folder = here();
  start.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
  // xcb needs an X server and DISPLAY is taken away, so a command that followed this setting could
  // not start its drawing. The empty standard error shows that it does not complain about it
  // either.
  start.addedEnvironment = {"QT_QPA_PLATFORM=xcb"};
  const CommandResult result = runCommand(start);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(QImage(out() + "/a_hoja.jpg").size(), QSize(300, geometryOf(300, 2, 2, 33, 17).height));
}

TEST_F(ContactSheetTest, CtrlCLeavesNoSheetAndAnEarlierOneAsItWas) {
  testsupport::AviFixture f;
  f.codec = AV_CODEC_ID_MPEG4;
  f.pixelFormat = AV_PIX_FMT_YUV420P;
  f.width = 640;
  f.height = 480;
  f.frames = 300;
  // As long as the clip, so there is no later key frame to start a still from.
  f.gopSize = 300;
  testsupport::writeAvi(f, (here() + "/largo.avi").toStdString());
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "over an earlier sheet" : "into an empty folder");
    QDir(out()).removeRecursively();
    QDir(here()).mkdir("out");
    // Bytes that are no image at all: any attempt to rewrite the sheet, even a partial one, would
    // change them.
    const Bytes before{'o', 'l', 'd'};
    if (earlier) testsupport::writeBytes((out() + "/largo_hoja.jpg").toStdString(), before);
    CommandStart start;
    // One key frame: every still decodes from the start, so the sheet takes a while.
    start.arguments = {"-d", "out", "--hoja", "5x6", "largo.avi"};
    start.folder = here();
    bool sent = false;
    start.whileRunning = [&](int pid) {
      // The callback runs every few milliseconds, so `sent` holds it to one signal; it is set only
      // once kill reports success, and the assertion after the run makes sure that it happened.
      if (!sent) sent = ::kill(pid, SIGINT) == 0;
    };
    const CommandResult result = runCommand(start);
    ASSERT_TRUE(sent);
    // 128 plus 2, the number of SIGINT.
    EXPECT_EQ(result.status, 130);
    if (earlier) {
      // The folder must hold this one name and nothing else, so a temporary file left by the
      // interrupted run fails the test too.
      EXPECT_EQ(filesIn(out()), std::set<QString>{"largo_hoja.jpg"});
      EXPECT_EQ(bytesOf(out(), "largo_hoja.jpg"), before);
    } else {
      EXPECT_TRUE(filesIn(out()).empty());
    }
  }
}

TEST_F(ContactSheetTest, AFailedWriteLeavesNoSheetAndAnEarlierOneAsItWas) {
  writeClip(here() + "/clip.avi", clipOf(12, 0));
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "over an earlier sheet" : "into an empty folder");
    QDir(out()).removeRecursively();
    QDir(here()).mkdir("out");
    const Bytes before{'o', 'l', 'd'};
    if (earlier) testsupport::writeBytes((out() + "/clip_hoja.png").toStdString(), before);
    CommandStart start;
    start.arguments = {"-d", "out", "-f", "png", "--ancho", "400", "--hoja", "2x2", "clip.avi"};
    start.folder = here();
    // The sheet is some kilobytes: its write fails part of the way.
    start.fileSizeLimit = 1024;
    const CommandResult result = runCommand(start);
    EXPECT_EQ(result.status, 1);
    // The text after the colon is the reason for the failure and is left out of the comparison;
    // only the file and the sheet's path are fixed.
    EXPECT_NE(result.err.find("clip.avi: No se pudo escribir la hoja out/clip_hoja.png: "), std::string::npos)
        << result.err;
    if (earlier) {
      EXPECT_EQ(filesIn(out()), std::set<QString>{"clip_hoja.png"});
      // The old bytes survive only if the new sheet is not written straight over the earlier file.
      EXPECT_EQ(bytesOf(out(), "clip_hoja.png"), before);
    } else {
      EXPECT_TRUE(filesIn(out()).empty());
    }
  }
}

}  // namespace
