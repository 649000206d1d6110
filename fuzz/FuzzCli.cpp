// The command line's own parsers on arbitrary bytes. The first byte picks what the rest is:
// 0, the arguments of a command (split at NUL bytes); 1, a point of a range ("--desde"), whose
// positions at several rates are checked against arithmetic of this file's own on the times the
// list shows; 2, a length of time ("--cada"), whose picks are checked the same way; 3, a name
// written into the list, whose escaped field must hold no separator and read back to the name.
// A first byte '@' (before the others) makes the rest a list of points ("--en"), whose positions
// at several rates are checked to be sorted, each once, inside the stream, each point's own.

#include "cli/FilePositions.h"
#include "cli/ListField.h"
#include "cli/PointList.h"
#include "cli/Options.h"
#include "cli/StreamTime.h"
#include "fuzz/FuzzSupport.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Wide = __int128;
constexpr std::int64_t kMicroseconds = 1'000'000;
constexpr std::size_t kMostArguments = 64;

void checkCommand(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments{"cinestrip-cli"};
  std::string current;
  for (std::size_t i = 0; i < size && arguments.size() < kMostArguments; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (arguments.size() < kMostArguments) arguments.push_back(current);
  const ParsedCommand parsed = parseCommandLine(arguments);
  if (parsed.action == ParsedCommand::Action::wrongUsage) {
    FUZZ_CHECK(!parsed.error.isEmpty());
    FUZZ_CHECK(!parsed.error.contains(QLatin1Char('\n')));
    return;
  }
  if (parsed.action != ParsedCommand::Action::run) return;
  const Options& options = parsed.options;
  FUZZ_CHECK(!options.files.empty());
  FUZZ_CHECK(options.quality >= 1 && options.quality <= 10);
  FUZZ_CHECK(options.jobs >= 1 && options.jobs <= kMostJobs);
  FUZZ_CHECK(options.interval > 0.0);
  FUZZ_CHECK(!options.every || *options.every > 0);
}

// The rates a stream point is checked at: common ones and extremes of a header's fields.
constexpr StreamRate kRates[] = {{25, 1}, {30000, 1001}, {24000, 1001}, {1, 1}, {1'000'000, 1}, {1, 1000}};

// The time position p shows in the list, in microseconds: its exact time p × scale / rate rounded
// up to the millisecond, or to the microsecond where frames are closer than a millisecond.
Wide shownTime(std::int64_t p, StreamRate rate) {
  const bool fine = Wide{rate.rate} * 1000 > Wide{rate.scale} * kMicroseconds;
  const Wide unit = fine ? 1 : 1000;
  const Wide exactTimesRate = Wide{p} * rate.scale * kMicroseconds;
  const Wide units = (exactTimesRate + rate.rate * unit - 1) / (rate.rate * unit);
  return units * unit;
}

void checkPoint(const QString& text) {
  const std::optional<StreamPoint> point = readStreamPoint(text);
  if (!point) return;
  FUZZ_CHECK(point->value >= 0);
  for (const StreamRate rate : kRates) {
    const std::int64_t first = firstPositionFrom(*point, rate);
    const std::int64_t last = lastPositionUpTo(*point, rate);
    if (!point->isTime) {
      FUZZ_CHECK(first == point->value && last == point->value);
      continue;
    }
    // A range's time ends are compared with the times the list shows: the first is the earliest
    // position shown at or after the point, the last the latest shown at or before it.
    const Wide at = point->value;
    FUZZ_CHECK(shownTime(first, rate) >= at && (first == 0 || shownTime(first - 1, rate) < at));
    FUZZ_CHECK(shownTime(last, rate) <= at && shownTime(last + 1, rate) > at);
    // The list's time of a position names that position again, as either end of a range.
    const std::optional<StreamPoint> listed = readStreamPoint(streamTimeText(first, rate));
    FUZZ_CHECK(listed && listed->isTime && shownTime(first, rate) == listed->value);
    FUZZ_CHECK(firstPositionFrom(*listed, rate) == first && lastPositionUpTo(*listed, rate) == first);
  }
}

void checkDuration(const QString& text) {
  const std::optional<std::int64_t> duration = readDuration(text);
  if (!duration) return;
  FUZZ_CHECK(*duration > 0);
  // Each pick of "--cada" lies at least one interval after the one before, and no further than
  // the interval plus a frame.
  for (const StreamRate rate : kRates) {
    const std::int64_t second = firstPositionAfter(0, 1, *duration, rate);
    const std::int64_t third = firstPositionAfter(0, 2, *duration, rate);
    FUZZ_CHECK(second >= 1 && third >= second);
    const Wide unit = Wide{rate.scale} * kMicroseconds;
    FUZZ_CHECK(Wide{second} * unit >= Wide{*duration} * rate.rate);
    FUZZ_CHECK(Wide{second - 1} * unit < Wide{*duration} * rate.rate);
  }
}

void checkListField(const QByteArray& name) {
  const QByteArray field = listField(name);
  FUZZ_CHECK(!field.contains('\t') && !field.contains('\n') && !field.contains('\r'));
  QByteArray back;
  for (qsizetype i = 0; i < field.size(); ++i) {
    FUZZ_CHECK(field[i] != '\\' || i + 1 < field.size());
    if (field[i] != '\\') {
      back.append(field[i]);
      continue;
    }
    const char next = field[++i];
    FUZZ_CHECK(next == 't' || next == 'n' || next == 'r' || next == '\\');
    back.append(next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : '\\');
  }
  FUZZ_CHECK(back == name);
}

// The first byte that makes the rest a list of points.
constexpr std::uint8_t kPointListParser = '@';

void checkPointList(const QString& text) {
  QString error;
  const std::optional<std::vector<AskedPoint>> points = readPointList(text, error);
  if (!points) {
    FUZZ_CHECK(!error.isEmpty() && !error.contains(QLatin1Char('\n')));
    return;
  }
  FUZZ_CHECK(!points->empty());
  constexpr std::int32_t kStart = 3;
  constexpr std::int32_t kLength = 5000;
  for (const StreamRate rate : kRates) {
    const FilePositions at = positionsOfPoints(*points, kStart, kLength, rate);
    if (at.refusal != FilePositions::Refusal::none) continue;
    const RunPositions& positions = *at.positions;
    FUZZ_CHECK(static_cast<std::size_t>(positions.count()) == at.askedAs.size());
    for (std::int64_t visit = 0; visit < positions.count(); ++visit) {
      const std::int32_t p = positions.at(visit);
      FUZZ_CHECK(p >= kStart && p < kStart + kLength);
      FUZZ_CHECK(visit == 0 || positions.at(visit - 1) < p);
    }
    // Every point inside the stream is visited: a position as itself, a time at its first frame.
    for (const AskedPoint& asked : *points) {
      const std::int64_t p =
          std::max<std::int64_t>(firstPositionFrom(asked.point, rate), asked.point.isTime ? kStart : 0);
      if (p >= kStart && p < kStart + kLength) FUZZ_CHECK(positions.holds(p));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t* rest = data + 1;
  const std::size_t restSize = size - 1;
  const QByteArray bytes(reinterpret_cast<const char*>(rest), static_cast<qsizetype>(restSize));
  if (data[0] == kPointListParser) {
    checkPointList(QString::fromUtf8(bytes));
    return 0;
  }
  switch (data[0] % 4) {
    case 0:
      checkCommand(rest, restSize);
      break;
    case 1:
      checkPoint(QString::fromUtf8(bytes));
      break;
    case 2:
      checkDuration(QString::fromUtf8(bytes));
      break;
    default:
      checkListField(bytes);
  }
  return 0;
}
