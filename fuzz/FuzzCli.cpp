// The command line's own parsers on arbitrary bytes. The first byte picks what the rest is:
// 0, the arguments of a command (split at NUL bytes); 1, a point of a range ("--desde"), whose
// positions at several rates are checked against arithmetic of this file's own on the times the
// list shows; 2, a length of time ("--cada"), whose picks are checked the same way; 3, a name
// written into the list, whose escaped field must hold no separator and read back to the name.
// A first byte '@' (before the others) makes the rest a list of points ("--en"), whose positions
// at several rates are checked to be sorted, each once, inside the stream, each point's own.
// Two first bytes above those: 0xFE, a manifest shared among 1 to 8 tasks, whose shares must take
// each of its lines once; 0xFF, a share ("--parte"), read alone and on a command line.

#include "cli/FilePositions.h"
#include "cli/ListField.h"
#include "cli/PointList.h"
#include "cli/Manifest.h"
#include "cli/Options.h"
#include "cli/StreamTime.h"
#include "fuzz/FuzzSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <map>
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
  FUZZ_CHECK(!options.files.empty() || options.manifest);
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
    // A time past every position a stream can hold is found past them all.
    if (first == Timeline::kPastEvery) {
      FUZZ_CHECK(shownTime(first - 1, rate) < at && last == first - 1);
      continue;
    }
    FUZZ_CHECK(shownTime(first, rate) >= at && (first == 0 || shownTime(first - 1, rate) < at));
    FUZZ_CHECK(shownTime(last, rate) <= at && (last + 1 == Timeline::kPastEvery || shownTime(last + 1, rate) > at));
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
    // An interval past every position a stream can hold picks nothing after the first.
    if (second == Timeline::kPastEvery) {
      FUZZ_CHECK(Wide{second - 1} * unit < Wide{*duration} * rate.rate);
      continue;
    }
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
  // A manifest's field is read back the same way.
  FUZZ_CHECK(unescapedField(field) == name);
}

void checkManifest(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const int tasks = 1 + data[0] % 8;
  QByteArray text(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  std::map<std::int64_t, int> taken;
  std::int64_t counted = -1;
  for (int k = 0; k < tasks; ++k) {
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    const ManifestShare share = readManifest(buffer, QStringLiteral("lote"), WorkShare{k, tasks});
    FUZZ_CHECK(counted < 0 || counted == share.counted);
    counted = share.counted;
    for (const ManifestEntry& entry : share.entries) {
      ++taken[entry.line];
      FUZZ_CHECK(!entry.path.empty() && entry.path.find('\0') == std::string::npos);
      FUZZ_CHECK(entry.path[0] == '/' || entry.path.rfind("lote/", 0) == 0);
      FUZZ_CHECK(!entry.baseName || (!entry.baseName->isEmpty() && !entry.baseName->contains(QLatin1Char('/'))));
      FUZZ_CHECK(!entry.destination || !entry.destination->isEmpty());
    }
    for (const ManifestProblem& problem : share.problems) {
      ++taken[problem.line];
      FUZZ_CHECK(!problem.why.isEmpty());
    }
  }
  // Every line that is not empty is some task's, once.
  FUZZ_CHECK(static_cast<std::int64_t>(taken.size()) == counted);
  for (const auto& [line, times] : taken) FUZZ_CHECK(line >= 1 && times == 1);
}

void checkShare(const QByteArray& bytes) {
  const QString text = QString::fromUtf8(bytes);
  const std::optional<WorkShare> share = readWorkShare(text);
  if (share) {
    FUZZ_CHECK(share->index >= 0 && share->index < share->count && share->count <= kMostShares);
    const std::optional<WorkShare> again = readWorkShare(QStringLiteral("%1/%2").arg(share->index).arg(share->count));
    FUZZ_CHECK(again && again->index == share->index && again->count == share->count);
  }
  const ParsedCommand parsed =
      parseCommandLine({"cinestrip-cli", "--manifiesto", "m.txt", "--parte", bytes.toStdString()});
  const bool slurm = text == QLatin1String("slurm");
  FUZZ_CHECK((parsed.action == ParsedCommand::Action::run) == (share || slurm) || bytes.contains('\0'));
  if (share && parsed.action == ParsedCommand::Action::run) {
    FUZZ_CHECK(parsed.options.share && parsed.options.share->index == share->index);
  }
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
  if (data[0] == 0xFE) {
    checkManifest(rest, restSize);
    return 0;
  }
  if (data[0] == 0xFF) {
    checkShare(bytes);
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
