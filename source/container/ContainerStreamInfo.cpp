/*
 * Fills AVI file and stream records from a ContainerSource and answers key-frame and time queries
 * from its index. Both records take rate and length from the same helpers, so they agree with each
 * other. Lengths count positions, not packets or bytes, and the source is only read.
 */
#include "source/container/ContainerStreamInfo.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

namespace {

// At most 63 bytes are copied, so the zeroed field always ends in a null; a longer name is cut.
void copyName(const std::string& name, char (&field)[64]) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name.data(), std::min(name.size(), sizeof field - 1));
}

std::uint32_t positionCount(const ContainerSource& source) {
  return static_cast<std::uint32_t>(source.index.packetOfPosition.size());
}

// The rate as dwRate / dwScale, both within 32 bits: as stated, else positions over their time.
void rateOf(const ContainerSource& source, std::uint32_t& rate, std::uint32_t& scale) {
  AVRational stated = source.rate;
  const std::int64_t length = source.index.microseconds.empty() ? 0 : source.index.microseconds.back();
  if (stated.num <= 0 || stated.den <= 0) {
    // 250 positions over 10,000,000 microseconds give 250000 / 10000, reduced to 25 / 1. The count
    // is capped so that times 1000 it still fits an int, and a length under a millisecond counts
    // as one, so the scale is never 0.
    stated = length > 0
                 ? AVRational{static_cast<int>(std::min<std::int64_t>(positionCount(source), INT32_MAX / 1000) * 1000),
                              static_cast<int>(std::max<std::int64_t>(length / 1000, 1))}
                 : AVRational{25, 1};
  }
  int num = 0;
  int den = 0;
  av_reduce(&num, &den, stated.num, stated.den, INT32_MAX);
  // Reached with a zero rate when there is a length but no positions; dwRate and dwScale must both
  // stay positive.
  if (num <= 0 || den <= 0) {
    num = 25;
    den = 1;
  }
  rate = static_cast<std::uint32_t>(num);
  scale = static_cast<std::uint32_t>(den);
}

// A short name is padded with blanks: "vp9" becomes "vp9 ", and "h264" fits as it is.
FOURCC handlerOf(const ContainerSource& source) {
  if (source.codec->codec_tag != 0) return source.codec->codec_tag;
  const char* name = avcodec_get_name(source.codec->codec_id);
  char code[4] = {' ', ' ', ' ', ' '};
  for (int i = 0; i < 4 && name[i] != '\0'; ++i) code[i] = name[i];
  return makeFourCC(code[0], code[1], code[2], code[3]);
}

}  // namespace

AVIFILEINFOA containerFileInfo(const ContainerSource& source) {
  AVIFILEINFOA info{};
  info.dwCaps = 0x1;  // can read
  info.dwStreams = static_cast<std::uint32_t>(source.streamCount);
  info.dwWidth = static_cast<std::uint32_t>(source.width);
  info.dwHeight = static_cast<std::uint32_t>(source.height);
  rateOf(source, info.dwRate, info.dwScale);
  info.dwLength = positionCount(source);
  copyName(source.formatName, info.szFileType);
  return info;
}

AVISTREAMINFOA containerStreamInfo(const ContainerSource& source) {
  AVISTREAMINFOA info{};
  info.fccType = streamtypeVIDEO;
  info.fccHandler = handlerOf(source);
  rateOf(source, info.dwRate, info.dwScale);
  info.dwLength = positionCount(source);
  // -1 is the AVI convention for default quality.
  info.dwQuality = static_cast<std::uint32_t>(-1);
  info.rcFrame = RECT{0, 0, source.width, source.height};
  copyName(avcodec_get_name(source.codec->codec_id), info.szName);
  return info;
}

// Needs keyPositions in ascending order. With keys 0, 12 and 24, FIND_NEXT from 5 gives 12 and
// FIND_PREV from 20 gives 12; from 12 both give 12 itself. FIND_NEXT wins when both are set, and
// searches for anything but keys answer -1.
std::int32_t containerFindSample(const ContainerSource& source, std::int32_t position, std::int32_t flags) {
  if ((flags & FIND_KEY) == 0) return -1;
  const std::vector<int>& keys = source.index.keyPositions;
  if ((flags & FIND_NEXT) != 0) {
    const auto key = std::lower_bound(keys.begin(), keys.end(), position);
    return key == keys.end() ? -1 : *key;
  }
  if ((flags & FIND_PREV) != 0) {
    const auto after = std::upper_bound(keys.begin(), keys.end(), position);
    return after == keys.begin() ? -1 : *(after - 1);
  }
  return -1;
}

std::int64_t containerPositionTime(const ContainerSource& source, std::int32_t position) {
  const std::vector<std::int64_t>& times = source.index.microseconds;
  // The sign is tested before the cast, which would turn a negative position into a huge index.
  if (position < 0 || static_cast<std::size_t>(position) >= times.size()) return -1;
  return times[static_cast<std::size_t>(position)];
}
