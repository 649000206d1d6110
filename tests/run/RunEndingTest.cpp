// Which failures stop a run, and the words a run ends with.

#include "run/FrameRun.h"
#include "run/RunMessages.h"
#include "run/WriteFailure.h"
#include "tests/app/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

namespace {

// The error number alone does not decide: ENOENT repeats for the file in the missing folder and
// not for the one in the existing folder. The rows therefore rest on the folder "gone" not
// existing.
TEST(RunEndingTest, FailuresOfTheDestinationRepeatAndFailuresOfOneFileDoNot) {
  testsupport::TempDir temp;
  const std::string inFolder = temp.file("clip5.bmp");
  const std::string inMissingFolder = temp.file("gone/clip5.bmp");
  const struct {
    int error;
    // A reference to one of the two paths above, which outlive the table.
    const std::string& file;
    bool repeats;
  } cases[] = {
      {ENOSPC, inFolder, true},  {EDQUOT, inFolder, true},         {EROFS, inFolder, true},
      // A name's own missing part (a link to nowhere) is its own; a folder gone is everyone's.
      {ENOENT, inFolder, false}, {ENOTDIR, inFolder, false},       {ENOENT, inMissingFolder, true},
      {ENOTDIR, inMissingFolder, true}, {EACCES, inMissingFolder, true},
      {EISDIR, inFolder, false}, {EACCES, inFolder, false},        {ENAMETOOLONG, inFolder, false},
      {0, inFolder, false},      {EIO, inFolder, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.error << " " << c.file);
    EXPECT_EQ(failureWillRepeat(c.error, c.file), c.repeats);
  }
}

// One report is changed step by step, so each check depends on the fields set before it. A report
// that has only a name gives no message.
TEST(RunEndingTest, FileMessagesNameTheFileOnceAndTheReasonWhenTheRunStops) {
  FileReport file;
  file.name = "/out/clip10.jpg";
  EXPECT_TRUE(fileMessages(file).empty());
  file.jpeg = true;
  file.result = FileResult::notWritten;
  std::vector<RunMessage> messages = fileMessages(file);
  // A failure that does not repeat gives two messages, the kind of failure first and then the
  // file's name.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "No se pudo salvar en formato JPG");
  EXPECT_EQ(messages[1].text, "Error al salvar /out/clip10.jpg");
  file.result = FileResult::encoderFailed;
  EXPECT_EQ(fileMessages(file)[0].text, "Error en libreria JPG");
  file.jpeg = false;
  file.result = FileResult::notWritten;
  file.error = EROFS;
  // With repeats set, the reason and the name share a single message, parted by a line break.
  file.repeats = true;
  messages = fileMessages(file);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "El destino es de solo lectura, generacion detenida!\r\n/out/clip10.jpg");
  EXPECT_EQ(messages[0].title, "Atencion!");
}

// The message depends on written before withoutPicture: with nothing written out of 3 positions it
// says so even though no picture was missing. With 72 of 76 written, the 4 without a picture are
// counted.
TEST(RunEndingTest, TheEndOfARunCountsWhatIsMissing) {
  const struct {
    std::int64_t positions, written, withoutPicture;
    const char* message;  // null: the run ends without one
  } cases[] = {
      {76, 76, 0, nullptr},
      {76, 72, 4, "No se pudieron leer 4 de 76 frames!"},
      {12, 0, 12, "No se genero ningun frame!"},
      {3, 0, 0, "No se genero ningun frame!"},  // every file failed, each already named
      {0, 0, 0, nullptr},                       // stopped before the first position
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.positions);
    RunSummary summary;
    summary.positions = c.positions;
    summary.written = c.written;
    summary.withoutPicture = c.withoutPicture;
    const std::optional<RunMessage> message = endOfRunMessage(summary);
    ASSERT_EQ(message.has_value(), c.message != nullptr);
    // Rows without a message stop here, since their text is null and cannot be compared.
    if (!message) continue;
    EXPECT_EQ(message->text, QString::fromLatin1(c.message));
    EXPECT_EQ(message->title, "Atencion");
  }
}

// The step is the interval rounded half to even: 2.5 and 1.5 both give 2, and 0.5 gives 0, which
// is unusable. The last position is start + length - 1, so 5 and 12 give 16, and it is cut to the
// 32-bit maximum. An interval of 12.2 over 12 frames is refused although it would round to 12.
TEST(RunEndingTest, PositionsFollowTheIntervalRuleAndStayWithinThirtyTwoBits) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const struct {
    double v;
    std::int32_t nStart, nLength;
    bool usable;
    std::int32_t last, step;
  } cases[] = {
      {2.5, 0, 250, true, 249, 2},     {1.5, 0, 250, true, 249, 2},  {0.7, 5, 12, true, 16, 1},
      {0.5, 0, 250, false, 0, 0},      {12, 5, 12, true, 16, 12},    {12.2, 5, 12, false, 0, 0},
      {1, 0, 0, false, 0, 0},          {-1, 0, 5, false, 0, 0},      {1, kMax - 3, 100, true, kMax, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v << " " << c.nStart << " " << c.nLength);
    const std::optional<RunPositions> positions = positionsFor(c.v, c.nStart, c.nLength);
    ASSERT_EQ(positions.has_value(), c.usable);
    if (!positions) continue;
    EXPECT_EQ(positions->first, c.nStart);
    EXPECT_EQ(positions->last, c.last);
    EXPECT_EQ(positions->step, c.step);
  }
}

// A run's visits by index, stepped and picked, including a last step that would pass 32 bits.
TEST(RunEndingTest, VisitsAreFoundByIndexAndByPosition) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  RunPositions stepped{5, 17, 4};
  // The visits are kMax - 3 and kMax - 1; the next step would land on kMax + 1, which 32 bits
  // cannot hold.
  RunPositions nearTheEnd{kMax - 3, kMax, 2};
  // With a list of picks, the visits are the picks themselves and the step of 1 plays no part.
  RunPositions picked{2, 40, 1, {2, 3, 9, 40}};
  const struct {
    const char* name;
    const RunPositions& positions;
    std::vector<std::int32_t> visits;
    std::int64_t from;
    // The index of the first visit at or after from, or the count when none is left. Stepped from
    // 10 gives index 2, the visit at 13; from 18 gives 4, one past the last index.
    std::int64_t firstVisitFrom;
  } cases[] = {
      {"stepped", stepped, {5, 9, 13, 17}, 10, 2},
      {"stepped, past the end", stepped, {5, 9, 13, 17}, 18, 4},
      {"stepped, before the start", stepped, {5, 9, 13, 17}, -3, 0},
      {"near 32 bits", nearTheEnd, {kMax - 3, kMax - 1}, kMax, 2},
      {"picked", picked, {2, 3, 9, 40}, 4, 2},
      {"picked, on a visit", picked, {2, 3, 9, 40}, 40, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.positions.count(), static_cast<std::int64_t>(c.visits.size()));
    for (std::size_t i = 0; i < c.visits.size(); ++i) {
      EXPECT_EQ(c.positions.at(static_cast<std::int64_t>(i)), c.visits[i]);
      EXPECT_TRUE(c.positions.holds(c.visits[i]));
      // Widened before adding, so that a visit at the 32-bit maximum could not overflow.
      const std::int64_t after = std::int64_t{c.visits[i]} + 1;
      // The next position may itself be a visit, as 3 is after 2 in the picked list, so the
      // expected answer is looked up rather than taken as false.
      const bool visited = std::find(c.visits.begin(), c.visits.end(), after) != c.visits.end();
      EXPECT_EQ(c.positions.holds(after), visited) << after;
    }
    EXPECT_EQ(c.positions.firstVisitFrom(c.from), c.firstVisitFrom);
  }
  // A first position after the last is an empty run, not a negative count.
  EXPECT_EQ((RunPositions{4, 3, 1}).count(), 0);
}

}  // namespace
