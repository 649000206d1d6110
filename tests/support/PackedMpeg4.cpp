/*
 * Turns MPEG-4 packets in decoding order into packed chunks and provides the small bitstream tools
 * this needs. packBFrames finds B-frames with firstVopType, joins the first of them to the frame
 * before it and fills the freed place with the output of notCodedVop. BitWriter writes that VOP
 * bit by bit, while the two readers scan for a VOP start code and look just behind it.
 */
#include "tests/support/PackedMpeg4.h"

#include <algorithm>

namespace testsupport {
namespace {

constexpr int kBVop = 2;

// Collects bits, highest first, in current_ and moves them to bytes_ when eight are there. Between
// calls used_ stays in 0..7.
class BitWriter {
 public:
  void put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      current_ = static_cast<std::uint8_t>((current_ << 1) | ((value >> i) & 1));
      if (++used_ == 8) flush();
    }
  }
  // MPEG-4 stuffing: a 0 bit, then 1 bits up to the byte boundary.
  Bytes finishWithStuffing() {
    // The 0 bit is written even on a byte boundary, where the stuffing becomes a whole byte 0x7F.
    put(0, 1);
    while (used_ != 0) put(1, 1);
    return bytes_;
  }

 private:
  void flush() {
    bytes_.push_back(current_);
    current_ = 0;
    used_ = 0;
  }
  Bytes bytes_;
  std::uint8_t current_ = 0;
  int used_ = 0;
};

// A user data start code and the DivX build string whose trailing 'p' means "packed".
Bytes packedUserData() {
  // The literal is split because the D of DivX is a hex digit and would be read as part of \xB2.
  // The explicit length below keeps the leading zero bytes and drops the terminator.
  static const char text[] = "\x00\x00\x01\xB2"
                             "DivX503b1393p";
  return Bytes(text, text + sizeof text - 1);
}

}  // namespace

// With 5 increment bits and increment 0, the start code is followed by 01 0 1 00000 1 0 and the
// stuffing 01111, giving the bytes 50 4F.
Bytes notCodedVop(int timeIncrementBits, std::uint32_t timeIncrement) {
  BitWriter bits;
  bits.put(0x000001B6, 32);
  bits.put(1, 2);  // P
  bits.put(0, 1);  // modulo_time_base
  bits.put(1, 1);  // marker
  bits.put(timeIncrement, timeIncrementBits);
  bits.put(1, 1);  // marker
  bits.put(0, 1);  // vop_coded
  return bits.finishWithStuffing();
}

int firstVopType(const Bytes& data) {
  for (std::size_t i = 0; i + 4 < data.size(); ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6) return data[i + 4] >> 6;
  }
  return -1;
}

std::uint32_t vopTimeIncrement(const Bytes& data, int timeIncrementBits) {
  for (std::size_t i = 0; i + 4 < data.size(); ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || data[i + 3] != 0xB6) continue;
    // After the coding type: modulo_time_base (1 bits closed by a 0), a marker, the increment.
    std::size_t bit = (i + 4) * 8 + 2;
    const auto next = [&]() -> std::uint32_t {
      // Past the end the reader yields 0 bits, so a truncated VOP gives a padded value instead of
      // an out-of-range read.
      if (bit / 8 >= data.size()) return 0;
      const std::uint32_t value = (data[bit / 8] >> (7 - bit % 8)) & 1u;
      ++bit;
      return value;
    };
    while (next() == 1 && bit / 8 < data.size()) {
    }
    // The loop above has already consumed the closing 0; this skips the marker.
    next();
    std::uint32_t increment = 0;
    for (int b = 0; b < timeIncrementBits; ++b) increment = (increment << 1) | next();
    return increment;
  }
  return 0;
}

std::vector<Bytes> packBFrames(const std::vector<Bytes>& packets, int timeIncrementBits) {
  std::vector<Bytes> chunks;
  std::size_t i = 0;
  while (i < packets.size()) {
    // Taken as an anchor whatever its type, so a B-frame at the very start is passed on as a chunk
    // of its own.
    Bytes anchor = packets[i++];
    std::size_t bFrames = 0;
    while (i + bFrames < packets.size() && firstVopType(packets[i + bFrames]) == kBVop) ++bFrames;
    if (bFrames == 0) {
      chunks.push_back(std::move(anchor));
      continue;
    }
    anchor.insert(anchor.end(), packets[i].begin(), packets[i].end());
    chunks.push_back(std::move(anchor));
    for (std::size_t b = 1; b < bFrames; ++b) chunks.push_back(packets[i + b]);
    // Restores the count: I P B B becomes I, P+B, B, not-coded, four packets in and four chunks
    // out.
    chunks.push_back(notCodedVop(timeIncrementBits));
    i += bFrames;
  }
  if (!chunks.empty()) {
    Bytes first = packedUserData();
    first.resize(first.size() + chunks[0].size());
    std::copy(chunks[0].begin(), chunks[0].end(), first.end() - static_cast<std::ptrdiff_t>(chunks[0].size()));
    chunks[0] = std::move(first);
  }
  return chunks;
}

}  // namespace testsupport
