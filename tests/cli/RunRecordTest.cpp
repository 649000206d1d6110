// "--lista-json": the record parsed back with Qt's JSON reader, against the folders; a killed
// run's record true to what exists; "--continuar" skipping what the record holds as done and
// finishing the rest.

#include "cli/RunRecord.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <map>

namespace {

using RunRecordTest = CommandFolderTest;

// readRecord compares this list, order and all, with the keys found on the line, so a key missing,
// added or moved in the record fails the test.
const QStringList kStillKeys = {"kind", "file", "position", "time", "image", "status"};
// Expected of each object whose kind is not "still", so a kind the test does not know fails here
// unless it carries the same keys.
const QStringList kFileKeys = {"kind", "file", "line", "outcome", "written", "kept", "error", "code"};

// A record read back: each line an object with its kind's keys, in order.
struct ReadRecord {
  // In the order of the record's lines; a resumed run adds to the same record, so one image can
  // have a still from each run.
  std::vector<QJsonObject> stills;
  // A later object for the same file replaces the earlier one: after a resume this holds the
  // newest outcome.
  std::map<QString, QJsonObject> lastOfFile;
  // How many objects each file has had, which tells a file that was skipped from one that was gone
  // over again.
  std::map<QString, int> filesObjects;
};

// The keys of the object on `line`, in the order written.
QStringList keysInOrder(const QByteArray& line) {
  // QJsonObject sorts its keys, so the written order has to be read from the raw bytes. Each `":`
  // ends a key, and the key's opening quote is the one after the nearest `,"` before it, or the
  // line's first quote. In `{"kind":"still","file":"a"}` the first `":` is at 6 with the quote at
  // 1, giving "kind"; the next is at 21 with the quote at 16, giving "file".
  QStringList keys;
  for (qsizetype at = line.indexOf("\":"); at >= 0; at = line.indexOf("\":", at + 2)) {
    const qsizetype open = line.lastIndexOf(",\"", at) >= 0 ? line.lastIndexOf(",\"", at) + 1 : line.indexOf('"');
    // A brace after the opening quote means the nearest comma lies outside a nested object, so
    // what was found is not a key of the line's own object.
    if (line.lastIndexOf('{', at) > open) continue;
    keys << QString::fromUtf8(line.mid(open + 1, at - open - 1));
  }
  return keys;
}

// With `wholeLinesOnly` false, lines that do not parse are passed over, since a killed run may
// leave one cut short. The other checks still hold for every line that parses.
ReadRecord readRecord(const QString& path, bool wholeLinesOnly = true) {
  ReadRecord read;
  QFile file(path);
  // EXPECT and not ASSERT, because ASSERT needs a function returning void. A file that cannot be
  // opened is at its end at once and gives an empty record.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  while (!file.atEnd()) {
    const QByteArray line = file.readLine();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (!wholeLinesOnly && error.error != QJsonParseError::NoError) continue;
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    // Asked of the last line as well: an object counts as recorded when its newline is there too.
    EXPECT_TRUE(line.endsWith('\n'));
    const QJsonObject object = document.object();
    const QString kind = object.value("kind").toString();
    EXPECT_EQ(keysInOrder(line), kind == "still" ? kStillKeys : kFileKeys) << line.toStdString();
    if (kind == "still") read.stills.push_back(object);
    if (kind == "file") {
      read.lastOfFile[object.value("file").toString()] = object;
      ++read.filesObjects[object.value("file").toString()];
    }
  }
  return read;
}

// The images the record names as there (written or kept), without their folders, each once.
std::set<QString> namedImages(const ReadRecord& record) {
  // A set, so an image written by one run and kept by the next counts once. Stills with status
  // "missing" are left out, which lets the result be compared directly with the files in the
  // folder.
  std::set<QString> images;
  for (const QJsonObject& still : record.stills) {
    const QString status = still.value("status").toString();
    if (status == "written" || status == "kept") images.insert(QFileInfo(still.value("image").toString()).fileName());
  }
  return images;
}

// A failed ASSERT in here leaves this helper but not the test that called it; the test goes on
// with the failure noted.
void writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(text), text.size());
}

TEST(RunRecordJsonTest, StringsReadBackThroughQtsJson) {
  // Besides plain text: characters JSON must escape (control characters, quote, backslash) and
  // letters that take more than one byte in UTF-8.
  for (const QString& text : {QString("plain"), QString("tab\there"), QString("line\nbreak\r"), QString("quote\" \\"),
                              QString::fromUtf8("ñandú €"), QString("\x01\x1f\x7f")}) {
    SCOPED_TRACE(text.toStdString());
    // Wrapped in an array because QJsonDocument reads an object or an array at the top level, not
    // a bare string.
    const QByteArray json = "[" + jsonString(text) + "]";
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    EXPECT_EQ(document.array().at(0).toString(), text);
    // The record is read line by line, so a raw newline inside a string would split its object in
    // two.
    EXPECT_FALSE(json.contains('\n'));
  }
}

TEST_F(RunRecordTest, EveryStillAndFileIsRecordedAndAgreesWithTheFolder) {
  const testsupport::HandBuiltAvi plain = clipOf(6, 0, 17, 9);
  testsupport::HandBuiltAvi damaged = clipOf(6, 0, 15, 7);
  // The lambda holds a copy of the clip taken before chunkBody is set, so handBuiltFrame gets a
  // clip without this override. Frame 3 keeps 10 bytes of its rows; the others stay whole.
  damaged.chunkBody = [damaged](int k) {
    Bytes rows = testsupport::handBuiltFrame(damaged, k).bytes;
    if (k == 3) rows.resize(10);
    return rows;
  };
  writeClip(here() + "/bien.avi", plain);
  writeClip(here() + "/roto.avi", damaged);
  writeClip(here() + "/con \"comillas\"\ty tab.avi", plain);
  // Real tabs part the fields, while the tab inside the fourth name is written as a backslash and
  // a t. That line's third field, "comillas", names its images. The last line has four fields and
  // is refused as a bad line, recorded under its first field.
  writeText(here() + "/m.txt",
            "bien.avi\nno-hay.avi\nroto.avi\ncon \"comillas\"\\ty tab.avi\t\tcomillas\na\tb\tc\td\n");
  const CommandResult result =
      runCommand({"--manifiesto", "m.txt", "-d", "out", "-q", "--lista-json", "r.jsonl", "-j", "2"}, here());
  EXPECT_EQ(result.status, 1) << result.err;
  const ReadRecord record = readRecord(here() + "/r.jsonl");
  // Equality works both ways: no image on disk is absent from the record, and the record names
  // none that is not there.
  EXPECT_EQ(namedImages(record), filesIn(out()));
  ASSERT_EQ(record.lastOfFile.size(), 5u);
  const struct {
    QString file;
    int line;
    QString outcome;
    int written;
    QString code;
  } expected[] = {
      {"bien.avi", 1, "complete", 6, ""},
      {"no-hay.avi", 2, "failed", 0, "missing"},
      {"roto.avi", 3, "incomplete", 5, "images_missing"},
      {"con \"comillas\"\ty tab.avi", 4, "complete", 6, ""},
      {"a", 5, "failed", 0, "bad_line"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.file.toStdString());
    // Looked up by name and not by place, since with "-j 2" the files may finish in another order
    // than the manifest's.
    ASSERT_EQ(record.lastOfFile.count(e.file), 1u);
    const QJsonObject& object = record.lastOfFile.at(e.file);
    EXPECT_EQ(object.value("line").toInt(), e.line);
    EXPECT_EQ(object.value("outcome").toString(), e.outcome);
    EXPECT_EQ(object.value("written").toInt(), e.written);
    EXPECT_EQ(object.value("kept").toInt(), 0);
    EXPECT_EQ(object.value("code").toString(), e.code);
    // toString() gives an empty string for null too, so this is what tells a null code from an
    // empty one.
    EXPECT_EQ(object.value("code").isNull(), e.code.isEmpty());
    EXPECT_EQ(object.value("error").isNull(), e.code.isEmpty());
  }
  EXPECT_EQ(record.lastOfFile.at("no-hay.avi").value("error").toString().toStdString(), "no existe ese fichero");
  EXPECT_EQ(record.lastOfFile.at("roto.avi").value("error").toString().toStdString(),
            "No se pudieron leer 1 de 6 frames!");
  // The damaged frame is a still without an image.
  int missing = 0;
  for (const QJsonObject& still : record.stills) {
    if (still.value("status").toString() != "missing") continue;
    ++missing;
    EXPECT_EQ(still.value("file").toString(), "roto.avi");
    EXPECT_EQ(still.value("position").toInt(), 3);
    // Position 3 at 40 ms a frame: 3 × 40 = 120 ms.
    EXPECT_EQ(still.value("time").toString(), "00:00:00.120");
    EXPECT_TRUE(still.value("image").isNull());
  }
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(filesIn(out()).count("comillas3.bmp"), 1u);
}

TEST_F(RunRecordTest, AKilledRunsRecordIsTrueAndContinuarSkipsWhatItHoldsDoneAndFinishesTheRest) {
  constexpr int kFrames = 30;
  const testsupport::HandBuiltAvi big = clipOf(kFrames, 0, 641, 479);
  for (const char* name : {"a.avi", "b.avi", "c.avi"}) writeClip(here() + "/" + name, big);
  writeText(here() + "/m.txt", "a.avi\nb.avi\nc.avi\n");
  const QStringList arguments{"--manifiesto", "m.txt", "-d", "out", "-q", "--lista-json", "r.jsonl"};
  CommandStart start;
  start.arguments = arguments;
  start.folder = here();
  // Killed once the first file is done and the second is under way.
  bool sent = false;
  start.whileRunning = [&](int pid) {
    // Waits for 30 + 30 / 3 = 40 images, the whole of a.avi and ten more. `sent` keeps the signal
    // from being sent twice.
    if (sent || filesIn(out()).size() < kFrames + kFrames / 3) return;
    ::kill(pid, SIGKILL);
    sent = true;
  };
  const CommandResult killed = runCommand(start);
  // SIGKILL is signal 9, so the status expected is 137.
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
  {
    // Whatever the record names is there and whole.
    const ReadRecord record = readRecord(here() + "/r.jsonl", false);
    const std::set<QString> named = namedImages(record);
    const std::set<QString> there = filesIn(out());
    // std::includes needs both ranges sorted, which std::set gives.
    EXPECT_TRUE(std::includes(there.begin(), there.end(), named.begin(), named.end()));
    // One image may be on disk without its line, as the image comes before the line that names it.
    // The subset check above matters here: the sizes are unsigned and would wrap if the record
    // named more than there is.
    EXPECT_LE(there.size() - named.size(), 1u);
    EXPECT_TRUE(everyBmpWhole(out(), big));
    ASSERT_EQ(record.lastOfFile.count("a.avi"), 1u);
    EXPECT_EQ(record.lastOfFile.at("a.avi").value("outcome").toString(), "complete");
    EXPECT_EQ(record.lastOfFile.count("c.avi"), 0u);
    // Fewer than 90 images shows the kill left work for the resumed run.
    ASSERT_LT(there.size(), 3u * kFrames);
  }
  // What lies beyond a.avi's 30 images belongs to b.avi: 43 files would give 13. It counts files,
  // not record lines, so an image written just before the kill is expected among those kept.
  const std::size_t halfDone = filesIn(out()).size() - kFrames;
  QStringList again = arguments;
  again << "--continuar";
  const CommandResult resumed = runCommand(again, here());
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  // a.avi is not looked at again; b.avi is finished, not restarted.
  EXPECT_EQ(resumed.err,
            "cinestrip-cli: se saltan 1 ficheros que el registro 'r.jsonl' da por completos, con sus "
            "imágenes enteras\nb.avi: se conservan " +
                std::to_string(halfDone) +
                " imágenes ya escritas\nc.avi: se conservan 0 imágenes ya "
                "escritas\n");
  // Read leniently again, as the line the kill cut short may still be in the record.
  const ReadRecord record = readRecord(here() + "/r.jsonl", false);
  std::set<QString> all = namesOf("a", positionsFrom(0, kFrames - 1), ".bmp");
  for (const char* base : {"b", "c"}) {
    const std::set<QString> more = namesOf(base, positionsFrom(0, kFrames - 1), ".bmp");
    all.insert(more.begin(), more.end());
  }
  EXPECT_EQ(filesIn(out()), all);
  EXPECT_EQ(namedImages(record), all);
  EXPECT_TRUE(everyBmpWhole(out(), big));
  for (const char* file : {"a.avi", "b.avi", "c.avi"}) {
    const QJsonObject& last = record.lastOfFile.at(file);
    EXPECT_EQ(last.value("outcome").toString(), "complete") << file;
    // Written and kept together must make the whole film, however the kill divided b.avi: with 13
    // kept, 17 written.
    EXPECT_EQ(last.value("written").toInt() + last.value("kept").toInt(), kFrames) << file;
  }
  EXPECT_EQ(record.lastOfFile.at("b.avi").value("kept").toInt(), static_cast<int>(halfDone));
  // A skipped file gets no second object; its first one stands.
  EXPECT_EQ(record.filesObjects.at("a.avi"), 1);

  // An image of a file the record holds as done, cut short since: that file is done again.
  QFile cut(out() + "/a7.bmp");
  // The record still calls a.avi complete, so the damage shows in the image alone. The third run
  // must keep the other 29, write this one anew and skip b.avi and c.avi.
  ASSERT_TRUE(cut.resize(100));
  const CommandResult third = runCommand(again, here());
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(third.err,
            "cinestrip-cli: se saltan 2 ficheros que el registro 'r.jsonl' da por completos, con sus "
            "imágenes enteras\na.avi: se conservan 29 imágenes ya escritas\n");
  EXPECT_TRUE(everyBmpWhole(out(), big));
}

}  // namespace
