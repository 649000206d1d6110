#include "source/avi/AviRiffHeaders.h"

#include <algorithm>
#include <cstring>

#include "source/avi/AviChunkIds.h"

namespace {

using namespace chunkid;

// Real header lists are a few kilobytes; a larger claim is refused rather than allocated.
constexpr std::uint32_t kMaxHeaderListBytes = 16u << 20;
constexpr std::size_t kMaxStreams = 100;

constexpr std::uint32_t kBitFields = 3;

// Visits the sub-chunks of an in-memory list body; stops at a chunk that overruns it.
template <typename Visit>
void forEachChunk(const std::uint8_t* body, std::size_t length, Visit visit) {
  std::size_t offset = 0;
  while (length - offset >= 8) {
    const FOURCC id = readLe32(body + offset);
    const std::uint32_t size = readLe32(body + offset + 4);
    if (size > length - offset - 8) return;
    visit(id, body + offset + 8, static_cast<std::size_t>(size));
    offset += 8 + static_cast<std::size_t>(size) + (size & 1u);
    if (offset > length) return;
  }
}

void readMainHeader(const std::uint8_t* data, std::size_t size, AviMainHeader& main) {
  if (size < 40) return;
  main.microSecPerFrame = readLe32(data);
  main.maxBytesPerSec = readLe32(data + 4);
  main.flags = readLe32(data + 12);
  main.totalFrames = readLe32(data + 16);
  main.streams = readLe32(data + 24);
  main.suggestedBufferSize = readLe32(data + 28);
  main.width = readLe32(data + 32);
  main.height = readLe32(data + 36);
}

bool readStreamHeader(const std::uint8_t* data, std::size_t size, AviStreamHeader& stream) {
  if (size < 48) return false;
  stream.type = readLe32(data);
  stream.handler = readLe32(data + 4);
  stream.flags = readLe32(data + 8);
  stream.priority = readLe16(data + 12);
  stream.language = readLe16(data + 14);
  stream.initialFrames = readLe32(data + 16);
  stream.scale = readLe32(data + 20);
  stream.rate = readLe32(data + 24);
  stream.start = readLe32(data + 28);
  stream.length = readLe32(data + 32);
  stream.suggestedBufferSize = readLe32(data + 36);
  stream.quality = readLe32(data + 40);
  stream.sampleSize = readLe32(data + 44);
  if (size >= 56) {
    const auto field = [&](std::size_t at) {
      return static_cast<std::int32_t>(static_cast<std::int16_t>(readLe16(data + at)));
    };
    stream.frame = RECT{field(48), field(50), field(52), field(54)};
  }
  return true;
}

void readVideoFormat(const std::uint8_t* data, std::size_t size, AviStreamHeader& stream) {
  if (size < 40) return;
  const std::uint32_t headerSize = readLe32(data);
  stream.formatWidth = static_cast<std::int32_t>(readLe32(data + 4));
  stream.formatHeight = static_cast<std::int32_t>(readLe32(data + 8));
  stream.formatBitCount = readLe16(data + 14);
  stream.formatCompression = readLe32(data + 16);
  // The masks follow a 40-byte header, and sit at the same place inside the larger versions.
  if (stream.formatCompression == kBitFields && size >= 52) {
    for (int i = 0; i < 3; ++i) stream.formatMasks[i] = readLe32(data + 40 + 4 * i);
  }
  if (stream.formatBitCount == 0 || stream.formatBitCount > 8) return;
  const std::size_t paletteOffset = (headerSize >= 40 && headerSize <= size) ? headerSize : 40;
  const std::uint32_t used = readLe32(data + 32);
  std::size_t entries = used != 0 ? used : (std::size_t{1} << stream.formatBitCount);
  entries = std::min({entries, std::size_t{256}, (size - paletteOffset) / 4});
  stream.palette.assign(data + paletteOffset, data + paletteOffset + entries * 4);
}

void readStreamList(const std::uint8_t* body, std::size_t length, AviRiffLayout& layout) {
  AviStreamHeader stream;
  bool hasHeader = false;
  forEachChunk(body, length, [&](FOURCC id, const std::uint8_t* data, std::size_t size) {
    if (id == kStrh) hasHeader = readStreamHeader(data, size, stream);
    if (id == kStrf && hasHeader && stream.type == streamtypeVIDEO) readVideoFormat(data, size, stream);
    if (id == kStrn) {
      stream.name.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    }
    if (id == kIndx) stream.hasSuperIndex = size >= 24 && readLe32(data + 4) > 0;
  });
  // A list without a usable header still takes its stream number, so it is kept as an empty stream.
  if (layout.streams.size() < kMaxStreams) layout.streams.push_back(std::move(stream));
}

bool readHeaderList(const AviFileReader& file, std::int64_t begin, std::uint32_t length, AviRiffLayout& layout) {
  if (length > kMaxHeaderListBytes) return false;
  std::vector<std::uint8_t> body(length);
  if (!file.readAt(begin, body.data(), body.size())) return false;
  bool hasMainHeader = false;
  forEachChunk(body.data(), body.size(), [&](FOURCC id, const std::uint8_t* data, std::size_t size) {
    if (id == kAvih && size >= 40) {
      readMainHeader(data, size, layout.main);
      hasMainHeader = true;
    }
    if (id == kList && size >= 4 && readLe32(data) == kStrl) readStreamList(data + 4, size - 4, layout);
  });
  return hasMainHeader && !layout.streams.empty();
}

}  // namespace

std::optional<AviRiffLayout> readAviRiffLayout(const AviFileReader& file, HRESULT& error) {
  error = AVIERR_BADFORMAT;
  std::uint8_t head[12];
  if (!file.readAt(0, head, sizeof head) || readLe32(head) != kRiff || readLe32(head + 8) != kAvi) return std::nullopt;
  AviRiffLayout layout;
  bool hasHeaders = false;
  std::int64_t offset = 12;
  std::uint8_t chunk[12];
  // The RIFF size is not trusted: a capture tool that stopped abruptly leaves it 0, others leave
  // a stale one. The walk runs to the next RIFF form (an OpenDML extension) or the end of the file.
  while (offset + 8 <= file.size() && file.readAt(offset, chunk, 8)) {
    const FOURCC id = readLe32(chunk);
    const std::uint32_t size = readLe32(chunk + 4);
    const std::int64_t bodyEnd = offset + 8 + static_cast<std::int64_t>(size);
    if (id == kRiff) break;
    if (id == kList && file.readAt(offset + 8, chunk + 8, 4)) {
      const FOURCC listType = readLe32(chunk + 8);
      if (listType == kHdrl && !hasHeaders) {
        if (size < 4 || bodyEnd > file.size() || !readHeaderList(file, offset + 12, size - 4, layout)) {
          return std::nullopt;
        }
        hasHeaders = true;
      }
      if (listType == kMovi && layout.moviBegin == 0) {
        layout.moviBegin = offset + 12;
        // Such a tool leaves the 'movi' size 0 too: its chunks run to the end of the file, and
        // nothing after them can be told apart from them.
        if (size < 4) {
          layout.moviEnd = file.size();
          break;
        }
        layout.moviEnd = std::min(bodyEnd, file.size());
      }
    }
    if (id == kIdx1 && bodyEnd <= file.size() && layout.idx1Begin == 0) {
      layout.idx1Begin = offset + 8;
      layout.idx1Bytes = size;
    }
    offset = bodyEnd + (size & 1u);
  }
  if (!hasHeaders) return std::nullopt;
  error = AVIERR_OK;
  return layout;
}
