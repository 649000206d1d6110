#pragma once

// What scene detection keeps of each frame: a few hundred bytes, so that a whole film's frames fit
// in memory and any two can be compared, and how much changes from one to another.

#include "run/FramePicture.h"

#include <array>
#include <cstdint>

// The grid's side for brightness; colour has half of it.
constexpr int kSignatureSide = 16;
constexpr int kSignatureColourSide = kSignatureSide / 2;
// Bins of each histogram.
constexpr int kSignatureBins = 16;

struct FrameSignature {
  // Brightness averaged over a 16×16 grid of the picture, colour over 8×8 (the picture's shape
  // left aside: only frames of one stream are compared).
  std::array<std::uint8_t, kSignatureSide * kSignatureSide> luma{};
  std::array<std::uint8_t, kSignatureColourSide * kSignatureColourSide> cb{};
  std::array<std::uint8_t, kSignatureColourSide * kSignatureColourSide> cr{};
  // Histograms of Y, Cb and Cr over every sample of the reduced picture, each in parts of 65535.
  std::array<std::uint16_t, 3 * kSignatureBins> histogram{};
};

// The signature of a picture reduced as planesOf() reduces it (any size, at least one sample).
FrameSignature signatureOf(const PicturePlanes& planes);

// How much changes between two frames, each part from 0 (alike) to 1.
struct FrameChange {
  double pixels = 0;     // mean difference of the grids: moves, cuts, fades alike
  double histogram = 0;  // half the summed differences of the histograms: what colours are shown
  // The two together: large only where both are, as at a cut; a pan moves the pixels but shows
  // the same colours, a fade shifts the histograms little by little.
  double score() const;
};
FrameChange changeBetween(const FrameSignature& a, const FrameSignature& b);
