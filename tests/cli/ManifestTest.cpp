// "--manifiesto" and "--parte": the reader's lines, escapes and paths, the shares of a manifest,
// and the built command over a manifest with lines it cannot do.

#include "cli/Manifest.h"
#include "cli/WorkShare.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Checks the manifest reader and the share parsers in process, then runs the built command over
// manifests in a folder of the test's own. The reader tests feed bytes through readText and look
// at the entries and problems that come back, each tied to its line number. The command tests
// write clips and a manifest first, run the program from that folder, and judge it by exit status,
// error text and the image files left behind. BadLinesTest holds the mixed manifest and its
// expected messages, so several tests can ask for the same outcome from one task or from several
// shares.
ManifestShare readText(const QByteArray& text, const QString& folder, WorkShare share = {}) {
  // QBuffer works on a QByteArray it does not own and takes it by non-const pointer, hence the
  // copy. It is declared before the buffer so that it is destroyed after it.
  QByteArray bytes = text;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return readManifest(buffer, folder, share);
}

TEST(ManifestReaderTest, EachLineItsVideoDestinationAndBaseNameResolvedAgainstTheManifestsFolder) {
  // An empty folder and "." add no prefix, while "lote" and "lote/" give the same path. An
  // absolute path ignores the folder. The destination is resolved as the video is, but the base
  // name is left as written. An empty column counts as one not given, so "a.avi\t\ttoma" has a
  // base name and no destination. In these literals "\t" is a real tab that separates columns,
  // while "\\t" is the two-character escape that becomes a tab inside a name. A carriage return
  // ending the line is dropped; one written as an escape stays in the name.
  const struct {
    QByteArray line;
    QString folder;
    std::string path;
    std::optional<QString> destination;
    std::optional<QString> baseName;
  } cases[] = {
      {"a.avi", "", "a.avi", std::nullopt, std::nullopt},
      {"a.avi", ".", "a.avi", std::nullopt, std::nullopt},
      {"a.avi", "lote", "lote/a.avi", std::nullopt, std::nullopt},
      {"a.avi", "lote/", "lote/a.avi", std::nullopt, std::nullopt},
      {"/v/a.avi\t/out", "lote", "/v/a.avi", "/out", std::nullopt},
      {"a.avi\tfotos\ttoma", "lote", "lote/a.avi", "lote/fotos", "toma"},
      {"a.avi\t\ttoma", "lote", "lote/a.avi", std::nullopt, "toma"},
      {"a.avi\tfotos\t", "", "a.avi", "fotos", std::nullopt},
      {"a.avi\r", "", "a.avi", std::nullopt, std::nullopt},
      {"con\\ttab\\nlínea\\\\barra.avi", "", "con\ttab\nlínea\\barra.avi", std::nullopt, std::nullopt},
      {"fin\\r.avi\tdes\\ttino\tba\\\\se", "", "fin\r.avi", "des\ttino", "ba\\se"},
      {" espacio .avi", "", " espacio .avi", std::nullopt, std::nullopt},
      // A file called "-" is never standard input.
      {"-", "", "./-", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString() + " in '" + c.folder.toStdString() + "'");
    const ManifestShare read = readText(c.line + "\n", c.folder);
    // The size is asserted, not just expected, because entries[0] is read below.
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(read.entries[0].line, 1);
    EXPECT_EQ(read.entries[0].path, c.path);
    EXPECT_EQ(read.entries[0].destination, c.destination);
    EXPECT_EQ(read.entries[0].baseName, c.baseName);
  }
}

TEST(ManifestReaderTest, ALineItCannotReadIsAProblemOfItsNumberAndTheOthersAreRead) {
  // The count of columns goes by tabs, so three tabs make four columns even when the last three
  // are empty. A backslash is refused before a letter that is no escape and also at the end of the
  // line, where nothing follows it. The row with a null byte gives its length, 7, because a plain
  // literal would end at that byte and leave just "a".
  const struct {
    QByteArray line;
    QString why;  // a piece of the reason
  } cases[] = {
      {"a.avi\tout\tbase\tsobra", "4 columnas"},
      {"a.avi\t\t\t", "4 columnas"},
      {"\tout", "falta el vídeo"},
      {"a\\x.avi", "barra invertida"},
      {"a.avi\\", "barra invertida"},
      {"a.avi\tout\tdos/partes", "no puede llevar /"},
      {QByteArray("a\0b.avi", 7), "byte nulo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    const ManifestShare read = readText("antes.avi\n\n" + c.line + "\ndespues.avi", QString());
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.problems[0].line, 3);
    EXPECT_TRUE(read.problems[0].why.contains(c.why)) << read.problems[0].why.toStdString();
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].line, 1);
    EXPECT_EQ(read.entries[1].line, 4);
    EXPECT_EQ(read.entries[1].path, "despues.avi");
    EXPECT_EQ(read.counted, 3);
  }
}

// Of the 41 lines, five are empty (7, 14, 21, 28 and 35), which leaves 36 to share out. Seven of
// those have four columns and come back as problems, so a bad line must also belong to exactly one
// task, or its message would be lost or repeated.
TEST(ManifestReaderTest, NTasksTakeEveryLineExactlyOnceEmptyLinesNotCounted) {
  QByteArray manifest;
  std::set<std::int64_t> nonEmpty;
  for (int line = 1; line <= 41; ++line) {
    if (line % 7 == 0) {
      manifest += "\n";
      continue;
    }
    manifest += line % 5 == 0 ? QByteArray("a\tb\tc\td\n") : "v" + QByteArray::number(line) + ".avi\n";
    nonEmpty.insert(line);
  }
  // 40, 41 and 100 tasks are more than the 36 lines, so some shares are empty there and the others
  // hold one line.
  for (const int tasks : {1, 2, 3, 4, 7, 40, 41, 100}) {
    SCOPED_TRACE(tasks);
    std::map<std::int64_t, int> taken;
    std::vector<std::size_t> sizes;
    // Going from the last task to the first shows that a share follows from its own K and N, not
    // from what was read before it.
    for (int k = tasks - 1; k >= 0; --k) {
      const ManifestShare read = readText(manifest, QString(), WorkShare{k, tasks});
      for (const ManifestEntry& entry : read.entries) ++taken[entry.line];
      for (const ManifestProblem& problem : read.problems) ++taken[problem.line];
      // Entries and problems are added together because the balance is over counted lines. With 7
      // tasks, 36 lines make one share of six and six shares of five.
      sizes.push_back(read.entries.size() + read.problems.size());
    }
    std::set<std::int64_t> lines;
    for (const auto& [line, times] : taken) {
      EXPECT_EQ(times, 1) << "line " << line;
      lines.insert(line);
    }
    // The counts above catch a line taken twice. This comparison catches a line nobody took, and
    // an empty line that someone did.
    EXPECT_EQ(lines, nonEmpty);
    // Shares differ by one entry at most.
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()) - *std::min_element(sizes.begin(), sizes.end()), 1u);
  }
}

TEST(WorkShareTest, KOfNFromZeroAndNothingElse) {
  // K counts from 0 and stays below N, so "3/4" is the last of four and "4/4" is refused. N runs
  // from 1 to 1000000. The text must be two whole numbers and one slash, with no space, sign,
  // fraction or third part; "99999999999" does not fit an int and is refused rather than wrapped.
  // The word "slurm" is no share for this function: slurmShare, tested below, reads the variables.
  const struct {
    QString text;
    std::optional<std::pair<int, int>> share;
  } cases[] = {
      {"0/1", std::pair{0, 1}},    {"3/4", std::pair{3, 4}}, {"0/1000000", std::pair{0, 1000000}},
      {"4/4", std::nullopt},       {"0/0", std::nullopt},    {"-1/4", std::nullopt},
      {"1/1000001", std::nullopt}, {"1", std::nullopt},      {"1/", std::nullopt},
      {"/4", std::nullopt},        {"1/4/2", std::nullopt},  {" 1/4", std::nullopt},
      {"1.0/4", std::nullopt},     {"slurm", std::nullopt},  {"99999999999/4", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const std::optional<WorkShare> share = readWorkShare(c.text);
    // Also guards the line that dereferences c.share: past this point both are set or neither is.
    ASSERT_EQ(share.has_value(), c.share.has_value());
    if (share) {
      EXPECT_EQ(std::pair(share->index, share->count), *c.share);
    }
  }
}

// The index is the task's number less the first one, divided by the step: number 20 in an array
// from 10 in steps of 5 gives (20 - 10) / 5 = 2, the third of four tasks. A missing first number
// works as 0 and a missing step as 1.
TEST(WorkShareTest, SlurmsArrayTaskNumbersFromItsFirstAndStep) {
  using Variables = std::map<std::string, std::string>;
  // In the list with gaps, number 4 less 1 would be index 3, outside the 0 to 2 of three tasks,
  // and the numbers 1 to 9 would be nine tasks in steps of one. Number 4 of four tasks with no
  // first number is refused for the same reason: the index would be 4. The number and the count
  // are both required, and a number that is not one is refused too.
  const struct {
    Variables variables;
    std::optional<std::pair<int, int>> share;
  } cases[] = {
      {{{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, std::pair{0, 4}},
      {{{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "4"}, {"SLURM_ARRAY_TASK_MIN", "0"}}, std::pair{3, 4}},
      {{{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_COUNT", "4"}, {"SLURM_ARRAY_TASK_MIN", "4"}}, std::pair{1, 4}},
      {{{"SLURM_ARRAY_TASK_ID", "20"},
        {"SLURM_ARRAY_TASK_COUNT", "4"},
        {"SLURM_ARRAY_TASK_MIN", "10"},
        {"SLURM_ARRAY_TASK_MAX", "25"},
        {"SLURM_ARRAY_TASK_STEP", "5"}},
       std::pair{2, 4}},
      // A list of numbers with gaps: --array=1,4,9.
      {{{"SLURM_ARRAY_TASK_ID", "4"},
        {"SLURM_ARRAY_TASK_COUNT", "3"},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_MAX", "9"}},
       std::nullopt},
      {{{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, std::nullopt},
      {{{"SLURM_ARRAY_TASK_ID", "2"}}, std::nullopt},
      {{{"SLURM_ARRAY_TASK_COUNT", "2"}}, std::nullopt},
      {{{"SLURM_ARRAY_TASK_ID", "x"}, {"SLURM_ARRAY_TASK_COUNT", "2"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Called on the spot, so that each case starts with an empty reason.
    const std::optional<WorkShare> share = [&] {
      QString why;
      std::optional<WorkShare> read = slurmShare(
          [&](const char* name) {
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? nullptr : found->second.c_str();
          },
          why);
      // There is a reason exactly when there is no share.
      EXPECT_EQ(read.has_value(), why.isEmpty()) << why.toStdString();
      return read;
    }();
    ASSERT_EQ(share.has_value(), c.share.has_value());
    if (share) {
      EXPECT_EQ(std::pair(share->index, share->count), *c.share);
    }
  }
}

using ManifestCommandTest = CommandFolderTest;

// The lines of `err` that hold `piece`.
int linesHolding(const std::string& err, const QString& piece) {
  int count = 0;
  // Each line adds 0 or 1, so a line that holds the piece twice still counts once.
  for (const QString& line : QString::fromStdString(err).split(QLatin1Char('\n'))) count += line.contains(piece);
  return count;
}

// The ASSERT macros return from this function alone: the failure is recorded, but the caller goes
// on. They also need a function that returns void. The file is opened without QIODevice::Text, so
// the bytes are written as given.
void writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(text), text.size());
}

// A manifest in "lote" beside its videos, read from the test's folder: three videos it can do
// (one with its own folder, one with its own base name) and four lines it cannot.
class BadLinesTest : public ManifestCommandTest {
 protected:
  void SetUp() override {
    ManifestCommandTest::SetUp();
    ASSERT_TRUE(QDir(here()).mkpath("lote/carpeta"));
    // The first two numbers are how many frames and the position of the first: six from 0 here, so
    // images 0 to 5, and five from 2 for "tres", so images 2 to 6.
    writeClip(here() + "/lote/uno.avi", clipOf(6, 0, 17, 9));
    writeClip(here() + "/lote/dos.avi", clipOf(4, 0, 13, 7));
    writeClip(here() + "/lote/tres.avi", clipOf(5, 2, 15, 11));
    writeText(here() + "/lote/nota.txt", "no soy un vídeo\n");
    writeText(here() + "/lote/m.txt",
              "uno.avi\n"             // 1
              "no-existe.avi\n"       // 2
              "dos.avi\tpropias\n"    // 3
              "\n"                    // 4: not counted
              "carpeta\n"             // 5
              "nota.txt\n"            // 6
              "tres.avi\t\tfinal\n"   // 7
              "uno.avi\tx\ty\tz\n");  // 8
  }
  const std::vector<std::pair<int, QString>> badLines{
      {2, "lote/m.txt:2: lote/no-existe.avi: no existe ese fichero"},
      {5, "lote/m.txt:5: lote/carpeta: es una carpeta"},
      {6, "lote/m.txt:6: lote/nota.txt: no es un fichero de vídeo"},
      {8, "lote/m.txt:8: 4 columnas"},
  };
};

TEST_F(BadLinesTest, EachBadLineIsNamedOnceWithItsNumberTheRestWrittenAndStatusOne) {
  const CommandResult result = runCommand({"--manifiesto", "lote/m.txt", "-d", "out", "-j", "2"}, here());
  // Status 1 means that some files failed and the rest were done; a wrong command line gives 2.
  EXPECT_EQ(result.status, 1) << result.err;
  for (const auto& [line, message] : badLines) EXPECT_EQ(linesHolding(result.err, message), 1) << result.err;
  // Each message a bad line's own: nothing else is said.
  EXPECT_EQ(QString::fromStdString(result.err).count(QLatin1Char('\n')), 4) << result.err;
  std::set<QString> outImages = namesOf("uno", positionsFrom(0, 5), ".bmp");
  const std::set<QString> last = namesOf("final", positionsFrom(2, 6), ".bmp");
  outImages.insert(last.begin(), last.end());
  EXPECT_EQ(filesIn(out()), outImages);
  EXPECT_EQ(filesIn(here() + "/lote/propias"), namesOf("dos", positionsFrom(0, 3), ".bmp"));
  EXPECT_TRUE(everyBmpWhole(here() + "/lote/propias", clipOf(4, 0, 13, 7)));
}

TEST_F(BadLinesTest, ThreeSharesWriteWhatOneTaskWritesAndNameEachBadLineOnce) {
  // Gathers the errors of all three runs, so that "once" is counted over the whole set of tasks.
  std::string err;
  for (const char* share : {"2/3", "0/3", "1/3"}) {
    const CommandResult result =
        runCommand({"--manifiesto", "lote/m.txt", "-d", "out", "--parte", QString::fromLatin1(share)}, here());
    // Which shares hold a bad line is not fixed here, so either status will do.
    EXPECT_TRUE(result.status == 0 || result.status == 1) << result.err;
    err += result.err;
  }
  for (const auto& [line, message] : badLines) EXPECT_EQ(linesHolding(err, message), 1) << err;
  EXPECT_EQ(filesIn(here() + "/lote/propias"), namesOf("dos", positionsFrom(0, 3), ".bmp"));
  // Six images of "uno" and five of "final", all in the one folder the three runs share.
  EXPECT_EQ(filesIn(out()).size(), 6u + 5u);
}

TEST_F(BadLinesTest, AManifestOnStandardInputTakesPathsFromTheCurrentFolder) {
  CommandStart start;
  start.arguments = {"--manifiesto", "-", "-d", "out", "-q"};
  start.folder = here() + "/lote";
  // The second line reaches the test's "out" from "lote". Its escape stands for a tab, which the
  // message shows as "?".
  start.inputBytes = "dos.avi\n../out/sub\\tcon tab\n";
  start.inputOnPipe = true;
  QDir(out()).mkdir("sub\tcon tab");
  // A folder given with -d must exist already, and "out" is now looked for inside "lote".
  QDir(here()).mkdir("lote/out");
  const CommandResult result = runCommand(start);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(linesHolding(result.err, "entrada estándar:2: ../out/sub?con tab: es una carpeta"), 1) << result.err;
  EXPECT_EQ(filesIn(here() + "/lote/out"), namesOf("dos", positionsFrom(0, 3), ".bmp"));
}

TEST_F(ManifestCommandTest, SlurmsVariablesGiveTheShare) {
  writeClip(here() + "/a.avi", clipOf(3, 0, 9, 5));
  writeClip(here() + "/b.avi", clipOf(3, 0, 9, 5));
  writeText(here() + "/m.txt", "a.avi\nb.avi\n");
  CommandStart start;
  start.arguments = {"--manifiesto", "m.txt", "-d", "out", "--parte", "slurm"};
  start.folder = here();
  // Number 8 in an array that starts at 7 is index 1 of 2, so this task takes the second line,
  // b.avi.
  start.addedEnvironment = {"SLURM_ARRAY_TASK_ID=8", "SLURM_ARRAY_TASK_MIN=7", "SLURM_ARRAY_TASK_COUNT=2"};
  const CommandResult result = runCommand(start);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(filesIn(out()), namesOf("b", {0, 1, 2}, ".bmp"));
  start.addedEnvironment.clear();
  // Removed explicitly, so the result is the same when the tests themselves run inside an array
  // job.
  start.unsetEnvironment = {"SLURM_ARRAY_TASK_ID", "SLURM_ARRAY_TASK_COUNT"};
  const CommandResult outside = runCommand(start);
  EXPECT_EQ(outside.status, 2);
  EXPECT_NE(outside.err.find("--parte slurm va dentro de un job array"), std::string::npos) << outside.err;
}

TEST_F(ManifestCommandTest, WrongUsesAreRefusedWithStatusTwo) {
  writeClip(here() + "/a.avi", clipOf(3, 0, 9, 5));
  writeText(here() + "/m.txt", "a.avi\n");
  // Each row is a wrong combination or a wrong share, refused before any video is worked on. "2/2"
  // is out of range because the tasks of two are 0 and 1.
  const struct {
    QStringList arguments;
    std::string message;
  } cases[] = {
      {{"--manifiesto", "-", "-"},
       "la entrada estándar (-) solo se puede leer una vez: no puede ser el manifiesto y un vídeo"},
      {{"--parte", "0/2", "a.avi"}, "--parte reparte las líneas de --manifiesto: va junto con él"},
      {{"--manifiesto", "m.txt", "--parte", "2/2"},
       "parte no válida '2/2' (--parte): use K/N, la tarea K de N contando desde 0 (0/4 a 3/4), o slurm"},
      {{"--manifiesto", "m.txt", "--parte", "0/2", "a.avi"},
       "con --parte, cada vídeo va en el manifiesto: uno en la línea de órdenes lo harían todas las tareas"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const CommandResult result = runCommand(c.arguments, here());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, usageError(c.message));
    EXPECT_TRUE(filesIn(out()).empty());
  }
  const CommandResult missing = runCommand({"--manifiesto", "no-hay.txt", "-d", "out"}, here());
  EXPECT_EQ(missing.status, 2);
  // Compared in full and without usageError, unlike the cases above, though the status is 2 as
  // well.
  EXPECT_EQ(missing.err, "cinestrip-cli: no se puede leer el manifiesto 'no-hay.txt': no existe\n");
}

}  // namespace
