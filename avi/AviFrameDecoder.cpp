#include "avi/AviFrameDecoder.h"

#include "avi/AviMpeg4Vol.h"
#include "avi/AviPictureTypes.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

namespace {

// How far past the target the decoder may run without showing the restart keyframe before that
// keyframe is judged not to be one.
constexpr int kAnchorSlack = 32;
// Restarts that may fail on a false keyframe before decoding falls back to the first entry.
constexpr int kRestartAttempts = 3;
// How many entries after a keyframe are looked at for B-frames that display before it.
constexpr int kLeadingLookahead = 8;
// How many times the pixels of the stream header's frame size a picture may have. Pictures differ
// from that size by a few rows at most; one far larger is damage, and would otherwise make a tiny
// file decode pictures of up to 8191 x 8191 pixels.
constexpr std::int64_t kLargestPictureGrowth = 4;
// libavcodec counts its edge buffers against the same limit: some 280 rows of a padded line. The
// allowance is taken over at least this many rows of the line with this much slack.
constexpr std::int64_t kEdgeBufferRows = 288;
constexpr std::int64_t kLineSlack = 256;

// libavcodec's MPEG-4 decoder sets up its tables, and with frame threads every thread's, for the
// size a layer header declares before it checks that size against the limit; such headers are
// therefore checked here, before the decoder sees them.
bool layerHeadersFitLimit(const AVCodecContext& codec, const std::uint8_t* data, std::size_t size) {
  return codec.codec_id != AV_CODEC_ID_MPEG4 || data == nullptr || largestMpeg4LayerPixels(data, size) <= codec.max_pixels;
}

CodecContextPtr openCodec(const AVCodecParameters& parameters) {
  const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
  if (decoder == nullptr) return nullptr;
  CodecContextPtr codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), &parameters) < 0) return nullptr;
  if (parameters.width > 0 && parameters.height > 0) {
    const std::int64_t declared = (parameters.width + kLineSlack) * std::max<std::int64_t>(parameters.height, kEdgeBufferRows);
    // Compared before multiplying: both sides of a header's size may be near 2^31.
    if (declared < codec->max_pixels / kLargestPictureGrowth) codec->max_pixels = declared * kLargestPictureGrowth;
  }
  if (!layerHeadersFitLimit(*codec, codec->extradata, static_cast<std::size_t>(std::max(codec->extradata_size, 0)))) return nullptr;
  codec->thread_count = 0;
  codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return nullptr;
  return codec;
}

bool isKeyFrame(const AVFrame& frame) { return frame.key_frame != 0 || frame.pict_type == AV_PICTURE_TYPE_I; }

}  // namespace

std::unique_ptr<AviFrameDecoder> AviFrameDecoder::open(std::shared_ptr<const AviSource> source, int streamNumber,
                                                       const BITMAPINFOHEADER* wanted) {
  if (!source || streamNumber < 0 || static_cast<std::size_t>(streamNumber) >= source->videoTracks.size()) return nullptr;
  std::shared_ptr<const AviVideoTrack> track = source->videoTracks[static_cast<std::size_t>(streamNumber)];
  if (!track) return nullptr;
  const std::optional<DibFormat> format = chooseDibFormat(wanted, track->codec->width, track->codec->height);
  if (!format) return nullptr;
  CodecContextPtr codec = openCodec(*track->codec);
  if (!codec) return nullptr;
  std::unique_ptr<AviDibConverter> converter = AviDibConverter::create(*format);
  if (!converter) return nullptr;
  auto decoder = std::unique_ptr<AviFrameDecoder>(new AviFrameDecoder(std::move(source), std::move(track), std::move(codec), std::move(converter)));
  if (!decoder->packet_ || !decoder->frame_) return nullptr;
  return decoder;
}

AviFrameDecoder::AviFrameDecoder(std::shared_ptr<const AviSource> source, std::shared_ptr<const AviVideoTrack> track,
                                 CodecContextPtr codec, std::unique_ptr<AviDibConverter> converter)
    : source_(std::move(source)),
      track_(std::move(track)),
      codec_(std::move(codec)),
      converter_(std::move(converter)),
      packet_(av_packet_alloc()),
      frame_(av_frame_alloc()) {
  const AviStreamHeader& header = source_->layout.streams[static_cast<std::size_t>(track_->streamNumber)];
  firstPosition_ = header.start;
  endPosition_ = std::min<std::int64_t>(firstPosition_ + header.length, track_->deliverableEnd);
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(track_->codec->codec_id);
  intraOnly_ = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
  spotsBPictures_ = canSpotBPictures(track_->codec->codec_id);
  const int count = static_cast<int>(track_->entries.size());
  for (int i = 0; i < count; ++i) {
    // The first entry is always a starting point: decoding from it is the sequential decode.
    if (i == 0 || intraOnly_ || track_->entries[static_cast<std::size_t>(i)].key) keyIndices_.push_back(i);
  }
  for (std::size_t i = 0; i + 4 <= header.palette.size(); i += 4) {
    const std::uint8_t* quad = header.palette.data() + i;
    palette_.push_back(0xFF000000u | (static_cast<std::uint32_t>(quad[2]) << 16) | (static_cast<std::uint32_t>(quad[1]) << 8) | quad[0]);
  }
}

void* AviFrameDecoder::frameAt(std::int32_t position) {
  if (position < firstPosition_ || position >= endPosition_) return nullptr;
  const int index = entryAtOrBefore(position);
  if (index < 0) return nullptr;
  if (index == cachedIndex_) return converter_->packedDib();
  cachedIndex_ = -1;
  if (decodeEntry(index)) {
    cachedIndex_ = index;
    return converter_->packedDib();
  }
  // Whatever the decoder holds now is suspect; the next request starts afresh.
  live_ = false;
  return nullptr;
}

int AviFrameDecoder::entryAtOrBefore(std::int64_t position) const {
  const auto& entries = track_->entries;
  const auto after = std::upper_bound(entries.begin(), entries.end(), position,
                                      [](std::int64_t wanted, const AviFrameEntry& entry) { return wanted < entry.position; });
  return static_cast<int>(after - entries.begin()) - 1;
}

bool AviFrameDecoder::decodeEntry(int target) {
  for (int attempt = 0; attempt <= kRestartAttempts; ++attempt) {
    if (attempt == kRestartAttempts) {
      restartAt(0);
    } else if (needsRestart(target)) {
      restartAt(chooseKeyframe(target));
    }
    const Outcome outcome = decodeUntil(target);
    if (outcome == Outcome::found) return true;
    if (outcome != Outcome::badStart || anchorTag_ == 0) return false;
    forgetKeyframe(anchorTag_);
    live_ = false;
  }
  return false;
}

bool AviFrameDecoder::needsRestart(int target) {
  if (!live_ || !anchored_ || target < nextRank_) return true;
  // Onward decoding is kept unless a keyframe beyond the next packet lies on the way to the target.
  return chooseKeyframe(target) > feedIndex_;
}

int AviFrameDecoder::chooseKeyframe(int target) {
  auto candidate = std::upper_bound(keyIndices_.begin(), keyIndices_.end(), target);
  while (candidate != keyIndices_.begin()) {
    --candidate;
    // After a restart at a keyframe whose chunk packs a leading B-frame, the decoder's timing state
    // differs from the sequential decode's for a few frames; such keyframes are passed through.
    const LeadingPictures leading = leadingPictures(*candidate);
    if (*candidate + leading.count <= target && !leading.packed) return *candidate;
  }
  return 0;
}

AviFrameDecoder::LeadingPictures AviFrameDecoder::leadingPictures(int keyIndex) {
  if (!spotsBPictures_ || keyIndex == 0) return LeadingPictures{};
  const auto known = leadingCache_.find(keyIndex);
  if (known != leadingCache_.end()) return known->second;
  const AVCodecID codecId = track_->codec->codec_id;
  LeadingPictures leading;
  // A packed keyframe chunk may carry a leading B-picture behind the keyframe itself.
  if (readEntry(keyIndex, *packet_)) {
    leading.count = packedBPictures(codecId, packet_->data, static_cast<std::size_t>(packet_->size));
    leading.packed = leading.count > 0;
    av_packet_unref(packet_.get());
  }
  const int count = static_cast<int>(track_->entries.size());
  for (int i = keyIndex + 1; i < count && i <= keyIndex + kLeadingLookahead; ++i) {
    if (!readEntry(i, *packet_)) break;
    const bool bPicture = isBPicture(codecId, packet_->data, static_cast<std::size_t>(packet_->size));
    av_packet_unref(packet_.get());
    if (!bPicture) break;
    ++leading.count;
  }
  leadingCache_.emplace(keyIndex, leading);
  return leading;
}

void AviFrameDecoder::restartAt(int keyIndex) {
  avcodec_flush_buffers(codec_.get());
  live_ = true;
  drained_ = false;
  anchored_ = false;
  paletteSent_ = false;
  feedIndex_ = keyIndex;
  anchorTag_ = keyIndex;
  anchorRank_ = keyIndex + leadingPictures(keyIndex).count;
  nextRank_ = anchorRank_;
}

AviFrameDecoder::Outcome AviFrameDecoder::decodeUntil(int target) {
  const int count = static_cast<int>(track_->entries.size());
  for (;;) {
    const int received = avcodec_receive_frame(codec_.get(), frame_.get());
    if (received == 0) {
      const Outcome outcome = takeFrame(target);
      av_frame_unref(frame_.get());
      if (outcome != Outcome::pending) return outcome;
      continue;
    }
    if (received == AVERROR_EOF) return anchored_ ? Outcome::lost : Outcome::badStart;
    // A frame the decoder could not produce is simply not counted; feeding goes on.
    if (!anchored_ && feedIndex_ > std::max(target, anchorTag_) + kAnchorSlack) return Outcome::badStart;
    if (feedIndex_ < count) {
      if (sendEntry(feedIndex_) != AVERROR(EAGAIN)) ++feedIndex_;
      continue;
    }
    if (drained_) return anchored_ ? Outcome::lost : Outcome::badStart;
    avcodec_send_packet(codec_.get(), nullptr);
    drained_ = true;
  }
}

AviFrameDecoder::Outcome AviFrameDecoder::takeFrame(int target) {
  const AVFrame& frame = *frame_;
  const bool tagged = frame.pts != AV_NOPTS_VALUE && frame.pts >= 0 && frame.pts < static_cast<std::int64_t>(track_->entries.size());
  const int tag = tagged ? static_cast<int>(frame.pts) : -1;
  const bool reordered = codec_->has_b_frames > 0;
  learnKeyframe(frame);
  int rank = nextRank_;
  if (!anchored_) {
    // From the first entry every frame counts, as in a sequential decode.
    if (anchorTag_ != 0 && tagged) {
      if (reordered && tag != anchorTag_) return Outcome::pending;
      if (tag != anchorTag_ || !isKeyFrame(frame)) return Outcome::badStart;
    }
    anchored_ = true;
    rank = (!reordered && tagged) ? tag : anchorRank_;
  } else if (!reordered && tagged) {
    rank = tag;
  }
  nextRank_ = rank + 1;
  if (rank < target) return Outcome::pending;
  if (rank > target) return Outcome::lost;
  return converter_->convert(frame) ? Outcome::found : Outcome::lost;
}

int AviFrameDecoder::sendEntry(int index) {
  if (!readEntry(index, *packet_)) return AVERROR_INVALIDDATA;
  packet_->pts = index;
  packet_->dts = index;
  if (track_->entries[static_cast<std::size_t>(index)].key) packet_->flags |= AV_PKT_FLAG_KEY;
  if (!paletteSent_ && !palette_.empty()) {
    std::uint8_t* side = av_packet_new_side_data(packet_.get(), AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (side != nullptr) {
      std::memset(side, 0, AVPALETTE_SIZE);
      std::memcpy(side, palette_.data(), std::min<std::size_t>(palette_.size() * 4, AVPALETTE_SIZE));
      paletteSent_ = true;
    }
  }
  const int sent = avcodec_send_packet(codec_.get(), packet_.get());
  av_packet_unref(packet_.get());
  return sent;
}

bool AviFrameDecoder::readEntry(int index, AVPacket& packet) const {
  const AviFrameEntry& entry = track_->entries[static_cast<std::size_t>(index)];
  std::uint8_t header[8];
  if (!source_->reader->readAt(entry.headerOffset, header, sizeof header)) return false;
  // The chunk must be the one the index names: this stream's data chunk of the indexed size, held
  // whole by the file (checked before anything is allocated for it).
  const char tens = static_cast<char>('0' + track_->streamNumber / 10);
  const char units = static_cast<char>('0' + track_->streamNumber % 10);
  if (readLe32(header) != makeFourCC(tens, units, static_cast<char>(header[2]), static_cast<char>(header[3])) ||
      readLe32(header + 4) != entry.size || entry.size > static_cast<std::uint32_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) ||
      entry.size > source_->reader->size() - entry.headerOffset - 8) {
    return false;
  }
  if (av_new_packet(&packet, static_cast<int>(entry.size)) < 0) return false;
  if (!source_->reader->readAt(entry.headerOffset + 8, packet.data, entry.size) ||
      !layerHeadersFitLimit(*codec_, packet.data, entry.size)) {
    av_packet_unref(&packet);
    return false;
  }
  return true;
}

void AviFrameDecoder::learnKeyframe(const AVFrame& frame) {
  if (track_->keysFromIndex || intraOnly_ || frame.pts == AV_NOPTS_VALUE) return;
  if (frame.key_frame == 0 || frame.pict_type != AV_PICTURE_TYPE_I) return;
  if (frame.pts < 0 || frame.pts >= static_cast<std::int64_t>(track_->entries.size())) return;
  const int index = static_cast<int>(frame.pts);
  const auto at = std::lower_bound(keyIndices_.begin(), keyIndices_.end(), index);
  if (at == keyIndices_.end() || *at != index) keyIndices_.insert(at, index);
}

void AviFrameDecoder::forgetKeyframe(int index) {
  const auto at = std::lower_bound(keyIndices_.begin(), keyIndices_.end(), index);
  if (at != keyIndices_.end() && *at == index && index != 0) keyIndices_.erase(at);
}
