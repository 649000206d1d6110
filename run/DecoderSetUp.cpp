/*
 * Fills one RunDecoder step by step: the file's facts, the stream's facts, then a decoder for a
 * format worked out from the stream's frame rectangle. The two setUpDecoder forms differ only in
 * how they get that format. Each stops at the first step that fails, and what was read until then
 * stays in the struct.
 */
#include "run/DecoderSetUp.h"

#include "run/WantedFormat.h"

#include <optional>

bool readStreamFacts(PAVIFILE file, PAVISTREAM stream, RunDecoder& into) {
  into.result = AVIFileInfo(file, &into.fileInfo, sizeof into.fileInfo);
  if (into.result != 0) return false;
  into.result = AVIStreamInfo(stream, &into.streamInfo, sizeof into.streamInfo);
  return into.result == 0;
}

bool openDecoderFor(PAVISTREAM stream, std::span<const BITMAPINFOHEADER> formats, RunDecoder& into) {
  for (const BITMAPINFOHEADER& format : formats) {
    into.wanted = format;
    // After a failure `wanted` still holds the last format tried, so only `decoder` tells whether
    // one opened.
    into.decoder.reset(AVIStreamGetFrameOpen(stream, &into.wanted));
    if (into.decoder) return true;
  }
  return false;
}

DecoderSetUp setUpDecoder(PAVIFILE file, PAVISTREAM stream, RunDecoder& into) {
  if (!readStreamFacts(file, stream, into)) return DecoderSetUp::noStreamFacts;
  const std::optional<BITMAPINFOHEADER> wanted = wantedFormatFor(into.streamInfo.rcFrame);
  if (!wanted || !openDecoderFor(stream, std::span(&*wanted, 1), into)) return DecoderSetUp::noCodec;
  return DecoderSetUp::opened;
}

DecoderSetUp setUpDecoder(PAVIFILE file, PAVISTREAM stream, const StillShape& shape, RunDecoder& into) {
  if (!readStreamFacts(file, stream, into)) return DecoderSetUp::noStreamFacts;
  std::int32_t num = 1;
  std::int32_t den = 1;
  // Without a readable aspect the pixels count as square, 1:1.
  if (AVIStreamSampleAspect(stream, &num, &den) != 0) num = den = 1;
  const std::optional<BITMAPINFOHEADER> wanted = wantedStillFormat(into.streamInfo.rcFrame, num, den, shape);
  if (!wanted || !openDecoderFor(stream, std::span(&*wanted, 1), into)) return DecoderSetUp::noCodec;
  return DecoderSetUp::opened;
}
