/*
 * Keeps a running palette and attaches it to packets as side data until taken() reports one
 * accepted. restart() has to come before the first attachTo(), since the constructor fills only
 * headerPalette_. Changes are applied forwards only, so going back to an earlier position takes
 * another restart().
 */
#include "source/avi/AviPaletteFeed.h"

#include <algorithm>
#include <cstring>

AviPaletteFeed::AviPaletteFeed(const AviStreamHeader& header, const AviVideoTrack& track) : track_(track) {
  for (std::size_t i = 0; i + 4 <= header.palette.size(); i += 4) {
    const std::uint8_t* quad = header.palette.data() + i;
    // Entries are stored blue, green, red: bytes 10 20 30 (hex) become 0xFF302010.
    headerPalette_.push_back(0xFF000000u | (static_cast<std::uint32_t>(quad[2]) << 16) |
                             (static_cast<std::uint32_t>(quad[1]) << 8) | quad[0]);
  }
}

void AviPaletteFeed::restart() {
  palette_ = headerPalette_;
  appliedChanges_ = 0;
  sent_ = false;
}

bool AviPaletteFeed::attachTo(AVPacket& packet, std::int64_t position) {
  const std::vector<AviPaletteChange>& changes = track_.paletteChanges;
  for (; appliedChanges_ < changes.size() && changes[appliedChanges_].position <= position; ++appliedChanges_) {
    const AviPaletteChange& change = changes[appliedChanges_];
    const std::size_t end = static_cast<std::size_t>(change.first) + change.colours.size();
    // A change may reach past the present end; entries it skips become opaque black.
    if (palette_.size() < end) palette_.resize(end, 0xFF000000u);
    std::copy(change.colours.begin(), change.colours.end(), palette_.begin() + change.first);
    sent_ = false;
  }
  if (sent_ || palette_.empty()) return false;
  std::uint8_t* side = av_packet_new_side_data(&packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
  if (side == nullptr) return false;
  std::memset(side, 0, AVPALETTE_SIZE);
  std::memcpy(side, palette_.data(), std::min<std::size_t>(palette_.size() * 4, AVPALETTE_SIZE));
  return true;
}
