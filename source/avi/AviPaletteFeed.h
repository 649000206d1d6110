#pragma once

// The palette a palettized stream's decoder needs: the stream header's, with the file's palette
// changes applied as the packets they precede go out, sent as packet side data whenever it changed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "source/avi/AviSource.h"

class AviPaletteFeed {
 public:
  // The palette of `header` (RGBQUAD entries), changed by `track`'s palette changes.
  AviPaletteFeed(const AviStreamHeader& header, const AviVideoTrack& track);

  // Starts again from the header's palette, to be sent with the next packet.
  void restart();
  // Attaches the palette in force at `position` to `packet` if the decoder has not had it since
  // it last changed. True if attached.
  bool attachTo(AVPacket& packet, std::int64_t position);
  // The decoder took the packet that carried the palette.
  void taken() { sent_ = true; }

 private:
  const AviVideoTrack& track_;
  std::vector<std::uint32_t> headerPalette_;
  // The palette in force for the next packet, as 0xAARRGGBB.
  std::vector<std::uint32_t> palette_;
  std::size_t appliedChanges_ = 0;
  bool sent_ = false;
};
