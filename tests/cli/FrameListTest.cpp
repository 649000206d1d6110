// --lista through the built command: a line for every position visited, as the run goes, with an
// empty image for a position without a picture; whole lines when files run at once.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using FrameListTest = CommandFolderTest;

// A file that cannot be opened gives "(no file)", so a list that was never written shows up as
// such in the failed comparison instead of passing for an empty one.
QString fileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(no file)");
}

// The images the list names, without their folder; each line must have four fields.
std::set<QString> listedImages(const QString& list) {
  std::set<QString> images;
  for (const QString& line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    EXPECT_EQ(fields.size(), 4) << line.toStdString();
    // An empty fourth field is a position without a picture and adds no name. A line with another
    // field count has already failed the check above and is skipped, since fields[3] might not
    // exist. Only the part after the last slash is kept: out/roto6.bmp gives roto6.bmp, which can
    // be compared with the folder's names.
    if (fields.size() == 4 && !fields[3].isEmpty()) images.insert(fields[3].section(QLatin1Char('/'), -1));
  }
  return images;
}

TEST_F(FrameListTest, EveryPositionVisitedIsListedWithItsTimeAndImage) {
  const testsupport::HandBuiltAvi plain = clipOf(12);  // positions 5 to 16 at 25 frames a second
  testsupport::HandBuiltAvi damaged = plain;
  // The sixth stored frame (k = 5) is cut to 10 bytes and so cannot be read. Positions begin at 5,
  // so it is the frame at position 10.
  damaged.chunkBody = [plain](int k) {
    Bytes rows = testsupport::handBuiltFrame(plain, k).bytes;
    if (k == 5) rows.resize(10);
    return rows;
  };
  writeClip(here() + "/roto.avi", damaged);
  // Steps of 2 from 6 to 16 visit six positions, each timed as position / 25: 6 / 25 is 0.240 s.
  // Position 10 keeps its line, with nothing after the last tab.
  const QString expected =
      "roto.avi\t6\t00:00:00.240\tout/roto6.bmp\n"
      "roto.avi\t8\t00:00:00.320\tout/roto8.bmp\n"
      "roto.avi\t10\t00:00:00.400\t\n"
      "roto.avi\t12\t00:00:00.480\tout/roto12.bmp\n"
      "roto.avi\t14\t00:00:00.560\tout/roto14.bmp\n"
      "roto.avi\t16\t00:00:00.640\tout/roto16.bmp\n";
  for (const char* list : {"lista.tsv", "-"}) {
    SCOPED_TRACE(list);
    // Both rounds write the same image names, so the folder is emptied for the last check to see
    // this round's images alone.
    QDir(out()).removeRecursively();
    QDir(here()).mkdir("out");
    const CommandResult result =
        runCommand({"-d", "out", "--desde", "6", "-s", "2", "--lista", QString::fromLatin1(list), "roto.avi"}, here());
    // One unreadable frame is enough for status 1, though the other five are written.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "roto.avi: No se pudieron leer 1 de 6 frames!\n");
    const QString written = QString::fromLatin1(list) == "-" ? QString::fromStdString(result.out)
                                                             : fileText(here() + "/lista.tsv");
    EXPECT_EQ(written.toStdString(), expected.toStdString());
    EXPECT_EQ(listedImages(written), filesIn(out()));
  }
}

TEST_F(FrameListTest, FilesRunAtOnceListWholeLinesEachFileInPositionOrder) {
  const std::vector<QString> names = {"uno", "dos", "tres", "cuatro"};
  QStringList arguments{"-j", "2", "-d", "out", "--lista", "-"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The clips have 40 to 43 frames, so lines credited to the wrong file would change the
    // positions expected of it.
    writeClip(here() + "/" + names[i] + ".avi", clipOf(40 + int(i), 0, 17 + int(i), 9));
    arguments << names[i] + ".avi";
  }
  const CommandResult result = runCommand(arguments, here());
  ASSERT_EQ(result.status, 0) << result.err;
  const QString list = QString::fromStdString(result.out);
  std::map<QString, std::vector<int>> positions;
  for (const QString& line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    ASSERT_EQ(fields.size(), 4) << line.toStdString();
    const int position = fields[1].toInt();
    EXPECT_EQ(fields[3], "out/" + fields[0].section(QLatin1Char('.'), 0, 0) + QString::number(position) + ".bmp");
    // Lines of different files may alternate. Appending under each file's name keeps the order in
    // which its own lines came, so the comparison below checks order within a file and not between
    // files.
    positions[fields[0]].push_back(position);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(positions[names[i] + ".avi"], positionsFrom(0, 39 + int(i))) << names[i].toStdString();
  }
  EXPECT_EQ(listedImages(list), filesIn(out()));
}

// Names holding a tab, a line break or a backslash: each line keeps its four fields, and the
// escapes read back give the names the run wrote.
TEST_F(FrameListTest, OddNamesAreEscapedSoThatEveryLineKeepsItsFields) {
  const QString odd = QStringLiteral("a\tb\nc\\d\re");
  writeClip(here() + "/" + odd + ".avi", clipOf(3, 0));
  const CommandResult result = runCommand({"-d", "out", "--lista", "-", odd + ".avi"}, here());
  ASSERT_EQ(result.status, 0) << result.err;
  // Undoes the escapes: a backslash before t, n or r gives the control character, and before
  // anything else gives that character, so a doubled backslash becomes one. A backslash at the
  // very end is kept, as there is no next character to read.
  const auto unescape = [](const QString& field) {
    QString text;
    for (qsizetype i = 0; i < field.size(); ++i) {
      if (field[i] != QLatin1Char('\\') || i + 1 == field.size()) {
        text += field[i];
        continue;
      }
      const QChar next = field[++i];
      text += next == QLatin1Char('t') ? QChar('\t') : next == QLatin1Char('n') ? QChar('\n')
            : next == QLatin1Char('r') ? QChar('\r') : next;
    }
    return text;
  };
  // Lines and fields are split before unescaping; the other way round, the name's own tab and line
  // break would split them.
  const QStringList lines = QString::fromStdString(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << result.out;
  std::set<QString> images;
  for (int k = 0; k < 3; ++k) {
    const QStringList fields = lines[k].split(QLatin1Char('\t'));
    ASSERT_EQ(fields.size(), 4) << lines[k].toStdString();
    EXPECT_EQ(unescape(fields[0]), odd + ".avi");
    EXPECT_EQ(fields[1].toInt(), k);
    images.insert(unescape(fields[3]).section(QLatin1Char('/'), -1));
  }
  EXPECT_EQ(images, filesIn(out()));
  EXPECT_EQ(images.size(), 3u);
}

}  // namespace
