#pragma once

// Pictures no other picture is predicted from, which a decoder may leave out without harm to the
// ones after them: H.264 pictures with nal_ref_idc 0, MPEG-4 Visual B-VOPs and MPEG-1/2 B-pictures.

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

// True if the packet holds one picture that nothing refers to and nothing the decoder keeps:
// an H.264 access unit in Annex B whose first slice has nal_ref_idc 0, with no parameter set or
// IDR slice before it; an MPEG-4 Visual B-VOP alone in its chunk, with no header in front; or
// MPEG-1/2 B-pictures only (the fields of one frame), with no sequence or group header.
// False for other codecs, and whenever the packet cannot be read that far.
bool isDisposablePicture(AVCodecID codec, const std::uint8_t* data, std::size_t size);
