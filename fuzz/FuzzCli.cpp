// The command line's own parsers on arbitrary bytes. The first byte picks what the rest is:
// 0, the arguments of a command (split at NUL bytes); 1, a point of a range ("--desde"), whose
// positions at several rates are checked against exact arithmetic of this file's own; 2, a
// length of time ("--cada"); 3, a name written into the list, whose escaped field must hold no
// separator and read back to the name.

#include "cli/ListField.h"
#include "cli/Options.h"
#include "cli/StreamTime.h"
#include "fuzz/FuzzSupport.h"

#include <QByteArray>
#include <QString>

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
    // Position p lies at p × scale / rate seconds: the first is the earliest at or after the
    // point, the last the latest at or before it.
    const Wide at = Wide{point->value} * rate.rate;
    const Wide unit = Wide{rate.scale} * kMicroseconds;
    FUZZ_CHECK(Wide{first} * unit >= at && (first == 0 || Wide{first - 1} * unit < at));
    FUZZ_CHECK(Wide{last} * unit <= at && Wide{last + 1} * unit > at);
    FUZZ_CHECK(last <= first && first - last <= 1);
    // The list's time of the first position names that position again.
    const std::optional<StreamPoint> listed = readStreamPoint(streamTimeText(first, rate));
    FUZZ_CHECK(listed && listed->isTime && firstPositionFrom(*listed, rate) == first);
  }
}

void checkDuration(const QString& text) {
  const std::optional<std::int64_t> duration = readDuration(text);
  if (!duration) return;
  FUZZ_CHECK(*duration > 0);
  for (const StreamRate rate : kRates) FUZZ_CHECK(framesIn(*duration, rate) >= 1);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t* rest = data + 1;
  const std::size_t restSize = size - 1;
  const QByteArray bytes(reinterpret_cast<const char*>(rest), static_cast<qsizetype>(restSize));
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
