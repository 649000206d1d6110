#include "source/avi/AviDemuxerHeaders.h"

#include <algorithm>

#include "source/avi/AviChunkIds.h"

namespace {

using namespace chunkid;

// Chunks libavformat steps over without the pad byte of an odd size.
constexpr FOURCC kUnpadded[] = {kAvih, kAmvh, kStrh, kIndx, kVprp};
constexpr FOURCC kKnown[] = {kStrn, kStrd, kStrf, kIdit, kDmlh, kIdx1};
// Above this an unknown chunk ends libavformat's header walk instead of being skipped.
constexpr std::int64_t kLargestSkippedUnknown = 1000000;

bool isOneOf(FOURCC id, const auto& list) { return std::find(std::begin(list), std::end(list), id) != std::end(list); }

}  // namespace

bool demuxerHeadersFitFile(const AviFileReader& file) {
  std::int64_t offset = 12;  // past 'RIFF', its size and 'AVI '
  std::int64_t listEnd = 0;
  std::uint8_t chunk[12];
  while (offset + 8 <= file.size() && file.readAt(offset, chunk, 8)) {
    const FOURCC id = readLe32(chunk);
    std::int64_t size = readLe32(chunk + 4);
    const std::int64_t body = offset + 8;
    if (id == kList) {
      if (!file.readAt(body, chunk + 8, 4) || readLe32(chunk + 8) == kMovi) return true;
      listEnd = body + size;
      if (readLe32(chunk + 8) == kInfo) {
        // Its tags are read up to the list's stated end.
        if (listEnd > file.size()) return false;
        offset = listEnd;
      } else {
        offset = body + 4;
      }
      continue;
    }
    // Stream data and formats are cut at the end of the list they stand in.
    if ((id == kStrd || id == kStrf) && body < listEnd) size = std::min(size, listEnd - body);
    if ((id == kStrn || id == kStrd || id == kStrf) && body + size > file.size()) return false;
    if (!isOneOf(id, kKnown) && !isOneOf(id, kUnpadded) && size > kLargestSkippedUnknown) return true;
    offset = body + size + (isOneOf(id, kUnpadded) ? 0 : (size & 1));
  }
  return true;
}
