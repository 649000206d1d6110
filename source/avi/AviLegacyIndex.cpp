/*
 * Turns the file's 'idx1' table into the chunk list of one stream. The table is read in blocks and
 * filtered by stream, then the first entry kept settles what its offsets count from, and that base
 * is applied to all of them. Any failed read of the table gives up the whole index.
 */
#include "source/avi/AviLegacyIndex.h"

#include <algorithm>

#include "source/avi/AviChunkIds.h"

namespace {

constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kEntriesPerRead = 4096;
constexpr std::uint32_t kKeyframeFlag = 0x10;

// One table entry: four little-endian 32-bit values in this order.
struct RawEntry {
  FOURCC id;
  std::uint32_t flags;
  std::uint32_t offset;
  std::uint32_t size;
};

// Entries are offsets from the 'movi' list type in most files, from the file start in some.
std::optional<std::int64_t> chooseOffsetBase(const AviFileReader& file, const AviRiffLayout& layout,
                                             const RawEntry& first) {
  // moviBegin lies just past the four-byte list type. With the type at 2048, moviBegin is 2052,
  // and an entry offset of 4 leads to 2048 + 4 = 2052, the first chunk.
  const std::int64_t candidates[] = {layout.moviBegin - 4, 0};
  for (const std::int64_t base : candidates) {
    std::uint8_t id[4];
    if (file.readAt(base + first.offset, id, sizeof id) && readLe32(id) == first.id) return base;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<AviChunkRef>> readLegacyIndex(const AviFileReader& file, const AviRiffLayout& layout,
                                                        int streamNumber) {
  if (layout.idx1Begin == 0 || layout.moviBegin == 0) return std::nullopt;
  // Rounds down, so a partial entry at the end is ignored.
  const std::size_t total = layout.idx1Bytes / kEntryBytes;
  std::vector<RawEntry> entries;
  std::vector<std::uint8_t> block;
  for (std::size_t done = 0; done < total;) {
    // 10000 entries are read as 4096, 4096 and 1808.
    const std::size_t count = std::min(kEntriesPerRead, total - done);
    block.resize(count * kEntryBytes);
    if (!file.readAt(layout.idx1Begin + static_cast<std::int64_t>(done * kEntryBytes), block.data(), block.size())) {
      return std::nullopt;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* raw = block.data() + i * kEntryBytes;
      const FOURCC id = readLe32(raw);
      if (isDataChunkOf(id, streamNumber) || isPaletteChangeOf(id, streamNumber)) {
        entries.push_back(RawEntry{id, readLe32(raw + 4), readLe32(raw + 8), readLe32(raw + 12)});
      }
    }
    done += count;
  }
  if (entries.empty()) return std::nullopt;
  const std::optional<std::int64_t> base = chooseOffsetBase(file, layout, entries.front());
  if (!base) return std::nullopt;
  std::vector<AviChunkRef> chunks;
  chunks.reserve(entries.size());
  for (const RawEntry& entry : entries) {
    const AviChunkKind kind =
        isPaletteChangeOf(entry.id, streamNumber) ? AviChunkKind::paletteChange : AviChunkKind::frame;
    // The sum is 64-bit, so adding the base cannot wrap at 4 GiB.
    chunks.push_back(AviChunkRef{*base + entry.offset, entry.size, (entry.flags & kKeyframeFlag) != 0, kind});
  }
  return chunks;
}
