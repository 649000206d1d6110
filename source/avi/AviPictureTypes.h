#pragma once

// A glance at a coded picture's header, enough to tell a B-picture, for codecs whose keyframes may
// be followed by B-pictures that display before them (open GOPs): MPEG-4 Visual, H.264, MPEG-1 and
// MPEG-2 video, and HEVC (whose leading pictures name themselves in their NAL unit type).

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

// True if `codec` is one whose picture types and leading pictures the functions here can read.
bool canSpotBPictures(AVCodecID codec);
// True if the packet's first picture (MPEG-4 Visual VOP, H.264 slice in Annex B, MPEG-1/2 picture)
// is a B-picture. Always false for HEVC, whose slice types are not read.
bool isBPicture(AVCodecID codec, const std::uint8_t* data, std::size_t size);
// True if the packet's first picture, coded after a keyframe, may display before it: a B-picture,
// or an HEVC RASL or RADL picture.
bool mayLeadKeyframe(AVCodecID codec, const std::uint8_t* data, std::size_t size);
// True if the packet holds a picture header whose type the functions here can read.
bool hasPictureHeader(AVCodecID codec, const std::uint8_t* data, std::size_t size);
// B-pictures packed into the packet behind its first picture (DivX-style packed MPEG-4), else 0.
int packedBPictures(AVCodecID codec, const std::uint8_t* data, std::size_t size);
// True if the packet's first picture is intra coded (for HEVC: a random access picture): a likely
// keyframe, still to be confirmed by decoding it.
bool isIntraPicture(AVCodecID codec, const std::uint8_t* data, std::size_t size);
