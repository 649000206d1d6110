#include "cli/NameClash.h"

#include "cli/FilePositions.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

QString nameOf(const PlannedNames& plan, std::int32_t position, FrameFormat format) {
  switch (format) {
    case FrameFormat::jpeg:
      return plan.names.jpg(position);
    case FrameFormat::png:
      return plan.names.png(position);
    case FrameFormat::webp:
      return plan.names.webp(position);
    case FrameFormat::bmp:
      break;
  }
  return plan.names.bmp(position);
}

QString extensionOf(FrameFormat format) {
  switch (format) {
    case FrameFormat::jpeg:
      return QStringLiteral(".jpg");
    case FrameFormat::png:
      return QStringLiteral(".png");
    case FrameFormat::webp:
      return QStringLiteral(".webp");
    case FrameFormat::bmp:
      break;
  }
  return QStringLiteral(".bmp");
}

// The position whose digits are `digits`, when they are plain decimal digits within 32 bits.
std::optional<std::int64_t> positionOf(QStringView digits) {
  if (digits.isEmpty() || digits.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (const QChar c : digits) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    value = value * 10 + (c.unicode() - '0');
  }
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return value;
}

// A name that `shorter` (whose base name the longer one's begins with) and `longer` both write.
// Each name of the one with fewer positions is looked for among the other's: the digits after
// the other's base name give the only position that could name it. A run long enough for this to
// take a while takes far longer to write.
std::optional<QString> sharedName(const PlannedNames& shorter, const PlannedNames& longer, const QString& prefix,
                                  const QString& extension, FrameFormat format) {
  const bool walkShorter = shorter.positions.count() <= longer.positions.count();
  const PlannedNames& walked = walkShorter ? shorter : longer;
  const PlannedNames& other = walkShorter ? longer : shorter;
  const QString otherPrefix = prefix + other.baseName;
  const std::int64_t count = walked.positions.count();
  for (std::int64_t visit = 0; visit < count; ++visit) {
    const QString name = nameOf(walked, walked.positions.at(visit), format);
    if (!name.startsWith(otherPrefix) || !name.endsWith(extension)) continue;
    const QStringView digits =
        QStringView(name).mid(otherPrefix.size(), name.size() - otherPrefix.size() - extension.size());
    const std::optional<std::int64_t> q = positionOf(digits);
    if (q && other.positions.holds(*q) && nameOf(other, static_cast<std::int32_t>(*q), format) == name) return name;
  }
  return std::nullopt;
}

}  // namespace

std::optional<NameClash> findNameClash(const std::vector<PlannedNames>& plans, const QString& destination,
                                      FrameFormat format) {
  const QString prefix = destination + (destination.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"));
  const QString extension = extensionOf(format);
  // In the order of base names, those that begin with a given one follow it directly.
  std::vector<std::size_t> order(plans.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return plans[a].baseName < plans[b].baseName; });
  for (std::size_t i = 0; i < order.size(); ++i) {
    const PlannedNames& shorter = plans[order[i]];
    for (std::size_t j = i + 1; j < order.size() && plans[order[j]].baseName.startsWith(shorter.baseName); ++j) {
      const PlannedNames& longer = plans[order[j]];
      // Names are base name + digits + extension: a longer base name meets the shorter only when
      // the rest of it is digits a position could begin with.
      const QStringView rest = QStringView(longer.baseName).mid(shorter.baseName.size());
      if (!rest.isEmpty() && !positionOf(rest)) continue;
      if (std::optional<QString> name = sharedName(shorter, longer, prefix, extension, format)) {
        const bool shorterFirst = order[i] < order[j];
        return NameClash{shorterFirst ? shorter.file : longer.file, shorterFirst ? longer.file : shorter.file, *name};
      }
    }
  }
  return std::nullopt;
}
