#pragma once

// Whether a frame shows something worth a still: not black, not one colour, not blurred.

#include "run/FramePicture.h"

// The width the looks are judged at: a frame's detail at the size a still is looked at, the same
// for every frame size, so that one threshold holds for all.
constexpr int kLookWidth = 320;

enum class FrameLook { picture, black, flat, blurred };

// What the look is decided from, on the picture reduced to kLookWidth.
struct LookMeasures {
  double brightness = 0;  // mean Y, 0 to 255
  double contrast = 0;    // standard deviation of Y
  double colours = 0;     // the larger standard deviation of Cb and Cr
  // How little the picture loses when blurred further, 0 (sharp) to 1 (nothing left to lose):
  // the blur effect of Crété-Roffet et al., the larger of the horizontal and vertical ones.
  double blur = 0;
};
LookMeasures lookMeasuresOf(const Plane& luma, const Plane& cb, const Plane& cr);

// Black: dark with no contrast (a night scene keeps its detail). Flat: one colour,
// however bright (a white flash, a title card's ground without its title). Blurred: out of focus or
// smeared by motion. Otherwise a picture.
FrameLook lookOf(const LookMeasures& measures);

// lookOf() the picture's measures at kLookWidth.
FrameLook lookOf(const PictureView& picture);

// "negro", "de un solo color", "borroso"; empty for a picture.
const char* lookName(FrameLook look);
