/*
 * Replaces stills that would fall on empty-looking frames with nearby ones that show a picture.
 * One decoder, opened at a reduced size where possible, serves the whole pass: the asked positions
 * are visited in order, each frame is judged, and an empty one starts a search of the frames
 * around it. The search window is the overlap of one second either side, the allowed range and the
 * gap between neighbouring stills. That last limit keeps the positions taken strictly ascending,
 * which the result's maps and position list rely on.
 */
#include "cli/EmptyStills.h"

#include "avi/AviHandleOwners.h"
#include "run/FrameLook.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// Positions either side a still may move on a stream without times.
constexpr std::int64_t kPositionsWithoutTimes = 25;

// A decoder of `stream` to the width looks are judged at, or failing that to the whole frame.
GetFramePtr openLookDecoder(PAVISTREAM stream) {
  AVISTREAMINFOA info{};
  if (AVIStreamInfo(stream, &info, sizeof info) != 0) return nullptr;
  const int width = info.rcFrame.right - info.rcFrame.left;
  const int height = info.rcFrame.bottom - info.rcFrame.top;
  if (width <= 0 || height <= 0) return nullptr;
  // The reduced size stays at or above a quarter of the frame on both sides, rounded up, and never
  // exceeds its width: a 1920 by 1080 frame is not reduced below 480 by 270. The product is taken
  // in 64 bits so that it cannot overflow.
  const int reduced = std::clamp(kLookWidth, (width + 3) / 4, width);
  const int reducedHeight = std::max({1, (height + 3) / 4, static_cast<int>(std::int64_t{height} * reduced / width)});
  for (const auto& [w, h] : {std::pair{reduced, reducedHeight}, std::pair{width, height}}) {
    BITMAPINFOHEADER wanted{};
    wanted.biSize = sizeof wanted;
    wanted.biWidth = w;
    // A negative height asks for top-down rows.
    wanted.biHeight = -h;
    wanted.biPlanes = 1;
    wanted.biBitCount = 24;
    wanted.biCompression = BI_RGB;
    try {
      GetFramePtr decoder(AVIStreamGetFrameOpen(stream, &wanted));
      if (decoder) return decoder;
    } catch (const std::exception&) {
      // The next format, or none.
    }
  }
  return nullptr;
}

// The look of `position`'s frame; nothing when it has no picture.
std::optional<FrameLook> lookAt(PGETFRAME decoder, std::int32_t position) {
  // A decoding error and a block that is no usable picture both come back as nullopt, which the
  // caller treats differently from an empty look.
  const void* dib = nullptr;
  try {
    dib = AVIStreamGetFrame(decoder, position);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::optional<PictureView> picture = pictureOfPackedDib(dib);
  if (!picture) return std::nullopt;
  return lookOf(*picture);
}

// The positions within a second of `position`: [first, last].
std::pair<std::int64_t, std::int64_t> secondAround(std::int32_t position, const Timeline& timeline) {
  // Either end may lie outside the stream here, such as -15 for position 10; the caller clips it.
  if (!timeline.known()) return {position - kPositionsWithoutTimes, position + kPositionsWithoutTimes};
  const Timeline::Wide at = timeline.ticks(position);
  const Timeline::Wide second = timeline.ticksPerSecond();
  // Both ends are inclusive: at a steady 25 frames a second, position 100 gives 75 to 125.
  const std::int64_t first = timeline.firstWhere([&](std::int64_t p) { return timeline.ticks(p) >= at - second; });
  const std::int64_t past = timeline.firstWhere([&](std::int64_t p) { return timeline.ticks(p) > at + second; });
  return {first, past - 1};
}

}  // namespace

std::optional<AvoidedStills> avoidEmptyStills(PAVISTREAM stream, const RunPositions& positions,
                                              const Timeline& timeline, std::int32_t rangeFirst,
                                              std::int32_t rangeLast, bool forwardOnly,
                                              const std::function<bool()>& stopped) {
  const GetFramePtr decoder = openLookDecoder(stream);
  if (!decoder) return std::nullopt;
  AvoidedStills avoided;
  std::vector<std::int32_t> taken;
  for (std::int64_t visit = 0; visit < positions.count(); ++visit) {
    if (stopped()) return std::nullopt;
    const std::int32_t asked = positions.at(visit);
    const std::optional<FrameLook> look = lookAt(decoder.get(), asked);
    // Only a frame that was decoded and judged empty is moved; one without a picture keeps its
    // place.
    if (!look || *look == FrameLook::picture) {
      taken.push_back(asked);
      continue;
    }
    // Within a second, the range, and the stills either side.
    auto [first, last] = secondAround(asked, timeline);
    first = std::max<std::int64_t>({first, rangeFirst, taken.empty() ? rangeFirst : taken.back() + 1});
    if (forwardOnly) first = asked;
    // The limit is the next position asked, not the one it may move to, so the next still's own
    // frame remains free for it.
    last = std::min<std::int64_t>(
        {last, rangeLast, visit + 1 < positions.count() ? positions.at(visit + 1) - 1 : rangeLast});
    std::int64_t best = -1;
    // With 120 asked and pictures at 110, 115 and 125, best goes from 110 to 115, and 125 loses
    // the tie. Past the asked position distances only grow, so the first frame that is no nearer
    // ends the search.
    for (std::int64_t p = first; p <= last; ++p) {
      if (p == asked || stopped()) continue;
      // Nearer ones first found win: a later one only when strictly nearer.
      if (best >= 0 && std::abs(p - asked) >= std::abs(best - asked)) {
        if (p > asked) break;
        continue;
      }
      const std::optional<FrameLook> there = lookAt(decoder.get(), static_cast<std::int32_t>(p));
      if (there && *there == FrameLook::picture) best = p;
    }
    if (best < 0) {
      taken.push_back(asked);
      continue;
    }
    const auto position = static_cast<std::int32_t>(best);
    taken.push_back(position);
    avoided.askedFor.emplace(position, asked);
    const QString why = QString::fromUtf8(lookName(*look));
    avoided.moved.emplace(position, QStringLiteral("en lugar de la posición %1 (%2)").arg(asked).arg(why));
  }
  avoided.positions.first = taken.empty() ? 0 : taken.front();
  avoided.positions.last = taken.empty() ? -1 : taken.back();
  // A single position is already told by first and last. The move comes last because both are read
  // from the list.
  if (taken.size() > 1) avoided.positions.picked = std::move(taken);
  return avoided;
}
