#include "source/avi/AviMoviScan.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "source/avi/AviChunkIds.h"

namespace {

using namespace chunkid;

// Reads a file forward for the walk over 'movi': bytes already read are kept until the walk has
// passed them, so no byte is read from the file twice, and the buffer never exceeds one block
// plus the bytes asked for at once.
class ForwardReader {
 public:
  ForwardReader(const AviFileReader& file, std::int64_t end) : file_(file), end_(end) {}

  // The `count` bytes at `offset`, or null when they run past the end or cannot be read. Offsets
  // never go back before an earlier request's; a read of new bytes takes at least `block` of them.
  const std::uint8_t* bytesAt(std::int64_t offset, std::size_t count, std::size_t block = 0) {
    if (offset < start_ || offset > end_ || static_cast<std::int64_t>(count) > end_ - offset) return nullptr;
    const std::int64_t held = start_ + static_cast<std::int64_t>(buffer_.size());
    if (offset + static_cast<std::int64_t>(count) <= held) return buffer_.data() + (offset - start_);
    if (offset >= held) {
      buffer_.clear();
    } else {
      buffer_.erase(buffer_.begin(), buffer_.begin() + (offset - start_));
    }
    start_ = offset;
    const std::int64_t from = start_ + static_cast<std::int64_t>(buffer_.size());
    const std::int64_t until = std::min(end_, offset + static_cast<std::int64_t>(std::max(count, block)));
    const std::size_t kept = buffer_.size();
    buffer_.resize(static_cast<std::size_t>(until - start_));
    if (!file_.readAt(from, buffer_.data() + kept, static_cast<std::size_t>(until - from))) {
      buffer_.resize(kept);
      return nullptr;
    }
    return buffer_.data() + (offset - start_);
  }
  std::int64_t end() const { return end_; }

 private:
  const AviFileReader& file_;
  std::int64_t end_;
  std::int64_t start_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// How much a resynchronising scan reads at a time.
constexpr std::size_t kScanBlock = 4096;

// True if the four bytes could name a chunk: printable ASCII, as every writer's ids are.
bool readableId(const std::uint8_t* id) {
  return std::all_of(id, id + 4, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

// A chunk header that the scan may take for a real one, as FFmpeg's AVI reader resynchronises:
// a known id of a stream the file has, or one of the structural chunks, with a size that fits.
bool plausibleHeader(const std::uint8_t* header, std::int64_t offset, std::int64_t end, std::size_t streamCount) {
  const std::uint32_t size = readLe32(header + 4);
  if (static_cast<std::int64_t>(size) > end - offset - 8) return false;
  const FOURCC id = readLe32(header);
  if (id == kList) return size >= 4;
  if (id == kJunk || id == kIdx1) return true;
  const auto known = [streamCount](int stream) {
    return stream >= 0 && static_cast<std::size_t>(stream) < streamCount;
  };
  const int indexed = chunkStreamNumber(id >> 16);
  if (known(indexed) && id == indexChunkId(indexed)) return true;
  const int stream = chunkStreamNumber(id);
  if (!known(stream)) return false;
  constexpr const char kKinds[][3] = {"dc", "db", "wb", "pc", "tx", "ix"};
  return std::any_of(std::begin(kKinds), std::end(kKinds),
                     [&](const char(&kind)[3]) { return id == streamChunkId(stream, kind); });
}

// The offset of the first plausible chunk header after the damaged one at `damaged`, at the same
// parity (chunks are padded to even sizes); nothing when the list ends first.
std::optional<std::int64_t> resynchronise(ForwardReader& reader, std::int64_t damaged, std::size_t streamCount) {
  for (std::int64_t offset = damaged + 2;; offset += 2) {
    const std::uint8_t* header = reader.bytesAt(offset, 8, kScanBlock);
    if (header == nullptr) return std::nullopt;
    if (plausibleHeader(header, offset, reader.end(), streamCount)) return offset;
  }
}

// Lost chunks keep their positions only when the stream header's length confirms they were this
// stream's; if it says none were, they are dropped; otherwise the list ends at the first one.
void settleLostChunks(std::vector<AviChunkRef>& chunks, std::uint32_t headerLength) {
  const auto isLost = [](const AviChunkRef& c) { return c.kind == AviChunkKind::lost; };
  const auto lost = static_cast<std::uint32_t>(std::count_if(chunks.begin(), chunks.end(), isLost));
  const auto positions = static_cast<std::uint32_t>(std::count_if(
      chunks.begin(), chunks.end(), [](const AviChunkRef& c) { return c.kind != AviChunkKind::paletteChange; }));
  if (lost == 0 || positions == headerLength) return;
  if (positions - lost == headerLength) {
    chunks.erase(std::remove_if(chunks.begin(), chunks.end(), isLost), chunks.end());
    return;
  }
  chunks.erase(std::find_if(chunks.begin(), chunks.end(), isLost), chunks.end());
}

}  // namespace

std::vector<AviChunkRef> scanMoviChunks(const AviFileReader& file, const AviRiffLayout& layout, int streamNumber) {
  std::vector<AviChunkRef> chunks;
  if (layout.moviBegin == 0 || streamNumber < 0 || streamNumber > 99) return chunks;
  if (static_cast<std::size_t>(streamNumber) >= layout.streams.size()) return chunks;
  ForwardReader reader(file, layout.moviEnd);
  const std::size_t streamCount = layout.streams.size();
  std::int64_t offset = layout.moviBegin;
  while (const std::uint8_t* header = reader.bytesAt(offset, 8)) {
    const FOURCC id = readLe32(header);
    const std::uint32_t size = readLe32(header + 4);
    const std::int64_t bodyEnd = offset + 8 + static_cast<std::int64_t>(size);
    if (!readableId(header) || bodyEnd > layout.moviEnd) {
      const std::optional<std::int64_t> next = resynchronise(reader, offset, streamCount);
      if (!next) break;
      chunks.push_back(AviChunkRef{offset, 0, false, AviChunkKind::lost});
      offset = *next;
      continue;
    }
    // 'rec ' groups are entered; every other list is stepped over whole.
    if (id == kList && size >= 4) {
      const std::uint8_t* list = reader.bytesAt(offset, 12);
      if (list != nullptr && readLe32(list + 8) == kRec) {
        offset += 12;
        continue;
      }
    }
    if (isDataChunkOf(id, streamNumber)) chunks.push_back(AviChunkRef{offset, size, false});
    if (isPaletteChangeOf(id, streamNumber)) {
      chunks.push_back(AviChunkRef{offset, size, false, AviChunkKind::paletteChange});
    }
    offset = bodyEnd + (size & 1u);
  }
  settleLostChunks(chunks, layout.streams[static_cast<std::size_t>(streamNumber)].length);
  return chunks;
}
