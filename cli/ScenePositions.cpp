/*
 * Turns the scan of a range into the positions where its shots begin, each with a note for the
 * list, and can thin them to a number of cells. Signatures are scanned first, sceneStarts picks
 * the starts from them, and both public functions shape their result through positionsOfList.
 */
#include "cli/ScenePositions.h"

#include "run/SceneCuts.h"
#include "run/SceneScan.h"

#include <vector>

namespace {

// `picked` as positions: one position alone is a step of its own, as a list of one reads as none.
RunPositions positionsOfList(std::vector<std::int32_t> picked) {
  RunPositions positions;
  if (picked.empty()) return positions;
  positions.first = picked.front();
  positions.last = picked.back();
  // The ends are read above, before the move empties `picked`.
  if (picked.size() > 1) positions.picked = std::move(picked);
  return positions;
}

}  // namespace

std::optional<ScenePlan> scenePositions(PAVISTREAM stream, const RunPositions& range, double threshold, int lanes,
                                        const std::function<bool()>& stopped) {
  const std::optional<std::vector<FrameSignature>> frames =
      scanSignatures(stream, range.first, range.last, lanes, stopped);
  if (!frames) return std::nullopt;
  ScenePlan plan;
  for (const SceneStart& start : sceneStarts(*frames, threshold)) {
    // Indexes count from the start of the range: with range.first 100, index 25 is position 125.
    const auto position = static_cast<std::int32_t>(range.first + start.index);
    plan.positions.picked.push_back(position);
    QString note = QStringLiteral("inicio");
    // The range's first frame follows no cut, so it has no score to show.
    if (start.index > 0) {
      note =
          (start.fade ? QStringLiteral("fundido ") : QStringLiteral("corte ")) + QString::number(start.score, 'f', 3);
    }
    plan.notes.emplace(position, note);
  }
  plan.positions = positionsOfList(std::move(plan.positions.picked));
  return plan;
}

RunPositions scenesForCells(const RunPositions& scenes, std::int64_t cells) {
  const std::int64_t n = scenes.count();
  // With no more scenes than cells nothing is dropped; zero or fewer cells also gives back every
  // scene, which keeps the division below from zero.
  if (cells <= 0 || n <= cells) return scenes;
  RunPositions spread;
  // Takes the middle of each equal share: 10 scenes in 3 cells give indexes 1, 5 and 8. As n
  // exceeds `cells`, no index comes twice.
  for (std::int64_t k = 0; k < cells; ++k) spread.picked.push_back(scenes.at((2 * k + 1) * n / (2 * cells)));
  return positionsOfList(std::move(spread.picked));
}
