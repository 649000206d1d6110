/*
 * Fetches indexed chunks from the file and sorts them for display order. A read checks the chunk's
 * header against the index, then loads its bytes, then checks any MPEG-4 layer size. Classifying
 * works on a packet already read and remembers the layer's time increment width, which later
 * chunks without a layer header depend on. That makes classify a changing call, while read leaves
 * the reader as it was.
 */
#include "source/avi/AviChunkReader.h"

#include "source/avi/AviChunkIds.h"
#include "source/avi/AviDisposable.h"
#include "source/avi/AviMpeg4Vol.h"
#include "source/avi/AviNotCodedVop.h"
#include "source/avi/AviPictureTypes.h"

#include <algorithm>
#include <cstdint>

bool layerHeadersFitLimit(AVCodecID codecId, std::int64_t maxPixels, const std::uint8_t* data, std::size_t size) {
  // Other codecs and absent data pass unexamined; a layer of exactly maxPixels passes too.
  return codecId != AV_CODEC_ID_MPEG4 || data == nullptr || largestMpeg4LayerPixels(data, size) <= maxPixels;
}

AviChunkReader::AviChunkReader(std::shared_ptr<const AviSource> source, std::shared_ptr<const AviVideoTrack> track,
                               std::int64_t maxPixels)
    : source_(std::move(source)),
      track_(std::move(track)),
      maxPixels_(maxPixels),
      mpeg4_(track_->codec->codec_id == AV_CODEC_ID_MPEG4) {
  const AVCodecParameters& codec = *track_->codec;
  if (mpeg4_ && codec.extradata != nullptr) {
    timeIncrementBits_ =
        mpeg4TimeIncrementBits(codec.extradata, static_cast<std::size_t>(std::max(codec.extradata_size, 0)));
  }
  // Without the layer header in the extradata, the first chunk holds it: a decoder that begins at
  // a later keyframe must still tell not-coded chunks from pictures.
  PacketPtr first(av_packet_alloc());
  // read is usable here because the members it needs are set in the initialiser list. If the read
  // fails, the width stays 0 until classify meets a layer header.
  if (mpeg4_ && timeIncrementBits_ == 0 && first && !track_->entries.empty() && read(0, *first)) {
    timeIncrementBits_ = mpeg4TimeIncrementBits(first->data, static_cast<std::size_t>(first->size));
  }
}

bool AviChunkReader::read(int index, AVPacket& packet) const {
  const AviFrameEntry& entry = track_->entries[static_cast<std::size_t>(index)];
  // Fails before touching the file.
  if (entry.lost) return false;
  std::uint8_t header[8];
  if (!source_->reader->readAt(entry.headerOffset, header, sizeof header)) return false;
  // The chunk must be the one the index names: this stream's data chunk of the indexed size, held
  // whole by the file (checked before anything is allocated for it).
  if (chunkStreamNumber(readLe32(header)) != track_->streamNumber || readLe32(header + 4) != entry.size ||
      entry.size > static_cast<std::uint32_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) ||
      entry.size > source_->reader->size() - entry.headerOffset - 8) {
    return false;
  }
  // The size is known to fit an int, with the padding libavcodec wants after the data.
  if (av_new_packet(&packet, static_cast<int>(entry.size)) < 0) return false;
  if (!source_->reader->readAt(entry.headerOffset + 8, packet.data, entry.size) ||
      !layerHeadersFitLimit(track_->codec->codec_id, maxPixels_, packet.data, entry.size)) {
    // Frees the buffer, so that a refused chunk leaves the packet empty.
    av_packet_unref(&packet);
    return false;
  }
  return true;
}

AviDisplayOrder::Chunk AviChunkReader::classify(const AVPacket& packet) {
  AviDisplayOrder::Chunk chunk;
  const std::size_t size = static_cast<std::size_t>(packet.size);
  chunk.disposable = isDisposablePicture(track_->codec->codec_id, packet.data, size);
  // For other codecs only the disposable mark is set; the remaining fields keep their defaults.
  if (!mpeg4_) return chunk;
  // Must come before the not-coded test below, so a chunk with its own layer header is judged by
  // that width. A result of 0 keeps the width learnt earlier.
  if (const int bits = mpeg4TimeIncrementBits(packet.data, size)) timeIncrementBits_ = bits;
  chunk.typed = hasPictureHeader(AV_CODEC_ID_MPEG4, packet.data, size);
  chunk.bPicture = isBPicture(AV_CODEC_ID_MPEG4, packet.data, size);
  chunk.packsBPicture = packedBPictures(AV_CODEC_ID_MPEG4, packet.data, size) > 0;
  chunk.notCoded = isNotCodedVop(packet.data, size, timeIncrementBits_);
  return chunk;
}
