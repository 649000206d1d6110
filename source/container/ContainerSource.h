#pragma once

// A video file opened through libavformat's demuxers (MP4/MOV, MKV/WebM, MPEG-TS/PS and any other
// it reads): its first video stream's codec, how its pictures stand upright, and its index of
// positions (ContainerIndex). Immutable once opened, so file, stream and decoder handles share it;
// each decoder reads the file through a demuxer of its own (openContainerDemuxer), all over the one
// descriptor the source holds.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "source/AviRecords.h"
#include "source/container/ContainerIndex.h"
#include "source/decode/AviFileReader.h"
#include "source/decode/FfmpegOwners.h"

// How a decoded picture is turned to stand as the display matrix says, as FFmpeg's command line
// turns it: output row r, column c shows the picture's (a, b) = swap ? (c, r) : (r, c), with a
// counted from the bottom when flipRows, b from the right when flipColumns.
struct ContainerUpright {
  bool swap = false;
  bool flipRows = false;
  bool flipColumns = false;
  bool turns() const { return swap || flipRows || flipColumns; }
};

// The turn for a display matrix (null: none); other angles than multiples of 90 degrees are left
// as coded.
ContainerUpright uprightFor(const std::int32_t* displayMatrix);

struct ContainerSource {
  std::string path;
  // The file, open once for the scan and every demuxer after it.
  std::shared_ptr<const AviFileReader> reader;
  // The stream in the file, and how many streams the file has.
  int streamNumber = -1;
  int streamCount = 0;
  CodecParametersPtr codec;
  AVRational timeBase{0, 1};
  // Frames a second as the container states them (average, else the base rate); 0/1 when unknown.
  AVRational rate{0, 1};
  ContainerUpright upright;
  // The size of the upright frames.
  int width = 0;
  int height = 0;
  // The shape of the upright frames' pixels (width / height), as the container or else the codec
  // states it; 0/1 when neither does.
  AVRational sampleAspect{0, 1};
  std::string formatName;
  ContainerIndex index;
};

// Opens `path` with libavformat, takes its first video stream (cover pictures aside) and scans its
// packets. Null with `error` set to an AVIERR_ code on failure: AVIERR_FILEOPEN when the file
// cannot be opened, AVIERR_BADFORMAT when no demuxer reads it, AVIERR_NODATA without a video
// stream or without any packet of it, AVIERR_USERABORT once `cancelled` answered true.
std::shared_ptr<const ContainerSource> openContainerSource(const char* path, HRESULT& error,
                                                           std::function<bool()> cancelled = {});

// As openContainerSource, over a file already opened as `path`: the scan, the error's cause and
// every demuxer after them read through `reader`.
std::shared_ptr<const ContainerSource> openContainerSource(std::shared_ptr<const AviFileReader> reader,
                                                           const char* path, HRESULT& error,
                                                           std::function<bool()> cancelled = {});

// A demuxer of its own on the source's file, reading only the source's stream; null on failure.
FormatContextPtr openContainerDemuxer(const ContainerSource& source);
