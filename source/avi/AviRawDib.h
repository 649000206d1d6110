#pragma once

// Uncompressed video streams: DIB rows, however the stream's format names them (BI_RGB, a fourcc
// for raw rows, BI_BITFIELDS, or MPlayer's 'BGR'/'RGB' codes with the depth in the low byte).

#include "source/avi/AviRiffHeaders.h"
#include "source/decode/FfmpegOwners.h"

// Makes `codec` describe the rows of an uncompressed stream as the format in `header` lays
// them out (pixel layout, row order), where libavformat's reading of it would differ; other
// streams are left alone. False only when memory runs out.
bool describeRawDib(const AviStreamHeader& header, AVCodecParameters& codec);
