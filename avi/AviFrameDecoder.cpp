#include "avi/AviFrameDecoder.h"

#include "avi/AviMpeg4Vol.h"
#include "avi/AviNotCodedVop.h"
#include "avi/AviPictureTypes.h"
#include "avi/FfmpegCompat.h"

#include <algorithm>
#include <cstdlib>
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
// Failed pictures tolerated while draining the decoder before it is taken to be done.
constexpr int kDrainErrors = 64;
// Reach of reordering assumed until a stream shows more, and the most ever assumed.
constexpr int kFirstWindow = 2;
constexpr int kLargestWindow = 64;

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

bool isKeyFrame(const AVFrame& frame) { return frameMarkedKey(frame) || frame.pict_type == AV_PICTURE_TYPE_I; }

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
      frame_(av_frame_alloc()),
      window_(kFirstWindow) {
  const AviStreamHeader& header = source_->layout.streams[static_cast<std::size_t>(track_->streamNumber)];
  firstPosition_ = header.start;
  endPosition_ = std::min<std::int64_t>(firstPosition_ + header.length, track_->deliverableEnd);
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(track_->codec->codec_id);
  intraOnly_ = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
  spotsBPictures_ = canSpotBPictures(track_->codec->codec_id);
  spotsNotCoded_ = track_->codec->codec_id == AV_CODEC_ID_MPEG4;
  if (spotsNotCoded_ && track_->codec->extradata != nullptr) {
    timeIncrementBits_ = mpeg4TimeIncrementBits(track_->codec->extradata, static_cast<std::size_t>(std::max(track_->codec->extradata_size, 0)));
  }
  const int count = static_cast<int>(track_->entries.size());
  tags_.assign(track_->entries.size(), TagState::unfed);
  for (int i = 0; i < count; ++i) {
    // The first entry is always a starting point: decoding from it is the sequential decode.
    if (i == 0 || intraOnly_ || track_->entries[static_cast<std::size_t>(i)].key) keyIndices_.push_back(i);
  }
  for (std::size_t i = 0; i + 4 <= header.palette.size(); i += 4) {
    const std::uint8_t* quad = header.palette.data() + i;
    headerPalette_.push_back(0xFF000000u | (static_cast<std::uint32_t>(quad[2]) << 16) | (static_cast<std::uint32_t>(quad[1]) << 8) | quad[0]);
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
  return nullptr;
}

int AviFrameDecoder::entryAtOrBefore(std::int64_t position) const {
  const auto& entries = track_->entries;
  const auto after = std::upper_bound(entries.begin(), entries.end(), position,
                                      [](std::int64_t wanted, const AviFrameEntry& entry) { return wanted < entry.position; });
  return static_cast<int>(after - entries.begin()) - 1;
}

bool AviFrameDecoder::decodeEntry(int target) {
  for (int attempt = 0; attempt <= kRestartAttempts;) {
    if (attempt == kRestartAttempts) {
      restartAt(0);
    } else if (needsRestart(target)) {
      restartAt(chooseKeyframe(target));
    }
    const Outcome outcome = decodeUntil(target);
    if (outcome == Outcome::found) return true;
    // Onward decoding stays good after a position that has no sure picture, unless it ran dry.
    if (outcome == Outcome::lost) {
      live_ = live_ && !exhausted_;
      return false;
    }
    live_ = false;
    // The stream reorders further than assumed: the same restart again, with the wider reach.
    if (outcome == Outcome::widen) continue;
    if (outcome != Outcome::badStart || anchorTag_ == 0) return false;
    forgetKeyframe(anchorTag_);
    ++attempt;
  }
  return false;
}

bool AviFrameDecoder::needsRestart(int target) {
  if (!live_ || !anchored_) return true;
  const int lowest = held_.empty() ? nextRank_ : held_.front().rank;
  if (target < lowest) return true;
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
    if (*candidate + leading.count <= target && !leading.packed && leading.known) return *candidate;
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
    leading.intra = isIntraPicture(codecId, packet_->data, static_cast<std::size_t>(packet_->size));
    av_packet_unref(packet_.get());
  }
  const int count = static_cast<int>(track_->entries.size());
  for (int i = keyIndex + 1; i < count && i <= keyIndex + kLeadingLookahead; ++i) {
    // A chunk that cannot be read or typed might be one more leading B-picture.
    if (!readEntry(i, *packet_)) {
      leading.known = false;
      break;
    }
    const std::size_t size = static_cast<std::size_t>(packet_->size);
    const bool bPicture = isBPicture(codecId, packet_->data, size);
    leading.known = bPicture || hasPictureHeader(codecId, packet_->data, size);
    av_packet_unref(packet_.get());
    if (!bPicture) break;
    ++leading.count;
  }
  leadingCache_.emplace(keyIndex, leading);
  return leading;
}

void AviFrameDecoder::restartAt(int keyIndex) {
  avcodec_flush_buffers(codec_.get());
  held_.clear();
  lostTags_.clear();
  live_ = true;
  drained_ = false;
  exhausted_ = false;
  anchored_ = false;
  palette_ = headerPalette_;
  appliedPaletteChanges_ = 0;
  paletteSent_ = false;
  feedIndex_ = keyIndex;
  firstOpenTag_ = keyIndex;
  anchorTag_ = keyIndex;
  leadingCount_ = leadingPictures(keyIndex).count;
  anchorRank_ = keyIndex + leadingCount_;
  nextRank_ = anchorRank_;
  shownSinceAnchor_ = 0;
  lastAnchorFed_ = -1;
  keepsPackedB_ = false;
  waitingRepeats_.clear();
  lastHeld_ = HeldFrame{};
}

AviFrameDecoder::Outcome AviFrameDecoder::decodeUntil(int target) {
  int errorsWhileDraining = 0;
  for (;;) {
    const Outcome held = takeHeld(target);
    if (held != Outcome::pending) return held;
    if (exhausted_) return anchored_ ? Outcome::lost : Outcome::badStart;
    const int received = avcodec_receive_frame(codec_.get(), frame_.get());
    if (received == 0) {
      const Outcome admitted = admitFrame();
      av_frame_unref(frame_.get());
      if (admitted != Outcome::pending) return admitted;
      continue;
    }
    // While draining, a picture that fails is skipped and the next one asked for, a bounded number
    // of times; at the end, whatever was fed and never shown is lost.
    if (drained_ && received != AVERROR_EOF && received != AVERROR(EAGAIN) && ++errorsWhileDraining <= kDrainErrors) continue;
    if (drained_ || received == AVERROR_EOF) {
      giveUpBefore(feedIndex_);
      exhausted_ = true;
      continue;
    }
    // A frame the decoder could not produce is simply not counted; feeding goes on.
    if (!anchored_ && feedIndex_ > std::max(target, anchorTag_) + kAnchorSlack) return Outcome::badStart;
    if (feedIndex_ < static_cast<int>(track_->entries.size())) {
      feedNext();
    } else {
      avcodec_send_packet(codec_.get(), nullptr);
      drained_ = true;
    }
  }
}

void AviFrameDecoder::feedNext() {
  const int index = feedIndex_;
  if (!readEntry(index, *packet_)) {
    tags_[static_cast<std::size_t>(index)] = TagState::lost;
    lostTags_.insert(std::upper_bound(lostTags_.begin(), lostTags_.end(), index), index);
    // What an unreadable chunk was is unknown: a not-coded chunk after it has nothing sure to repeat.
    lastAnchorFed_ = -1;
    keepsPackedB_ = false;
    ++feedIndex_;
    return;
  }
  const FedChunk chunk = classifyChunk(*packet_);
  if (sendEntry(index) == AVERROR(EAGAIN)) return;
  // A packet the decoder refuses stays pending: its tag never shows, so it is found lost later.
  const bool leading = index > anchorTag_ && index <= anchorTag_ + leadingCount_;
  tags_[static_cast<std::size_t>(index)] = leading ? TagState::dropped : TagState::pending;
  ++feedIndex_;
  if (!leading) noteFed(index, chunk);
}

AviFrameDecoder::FedChunk AviFrameDecoder::classifyChunk(const AVPacket& packet) {
  FedChunk chunk;
  if (!spotsNotCoded_) return chunk;
  const std::size_t size = static_cast<std::size_t>(packet.size);
  if (const int bits = mpeg4TimeIncrementBits(packet.data, size)) timeIncrementBits_ = bits;
  chunk.notCoded = isNotCodedVop(packet.data, size, timeIncrementBits_);
  chunk.bPicture = isBPicture(AV_CODEC_ID_MPEG4, packet.data, size);
  chunk.packsB = packedBPictures(AV_CODEC_ID_MPEG4, packet.data, size) > 0;
  chunk.typed = hasPictureHeader(AV_CODEC_ID_MPEG4, packet.data, size);
  return chunk;
}

void AviFrameDecoder::noteFed(int index, const FedChunk& chunk) {
  if (!spotsNotCoded_) return;
  if (chunk.notCoded) {
    // The decoder shows the packed B-picture it kept at this chunk, with this chunk's tag.
    const bool standsIn = keepsPackedB_;
    keepsPackedB_ = false;
    if (standsIn || lastAnchorFed_ < 0) return;
    // Without reordering the anchor's picture may be out already; with it, it comes out only once
    // the next anchor is decoded, after this chunk.
    if (codec_->has_b_frames == 0 && lastHeld_.frame && lastHeld_.tag == lastAnchorFed_) {
      holdRepeat(lastHeld_, index);
      return;
    }
    waitingRepeats_.emplace_back(lastAnchorFed_, index);
    return;
  }
  if (chunk.bPicture) return;
  // A damaged chunk may have been a B-picture the decoder was to keep, or an anchor: a not-coded
  // chunk after it has nothing sure to repeat.
  lastAnchorFed_ = chunk.typed ? index : -1;
  keepsPackedB_ = chunk.packsB;
}

void AviFrameDecoder::holdRepeat(const HeldFrame& anchor, int entry) {
  HeldFrame repeat;
  repeat.tag = entry;
  repeat.exact = anchor.exact;
  repeat.low = anchor.low;
  repeat.high = anchor.high;
  repeat.rank = codec_->has_b_frames > 0 ? nextRank_ : entry;
  repeat.frame.reset(av_frame_alloc());
  if (!repeat.frame || av_frame_ref(repeat.frame.get(), anchor.frame.get()) < 0) return;
  tags_[static_cast<std::size_t>(entry)] = TagState::shown;
  ++shownSinceAnchor_;
  nextRank_ = repeat.rank + 1;
  held_.push_back(std::move(repeat));
}

void AviFrameDecoder::holdWaitingRepeats() {
  // A deque keeps references to its elements as it grows at the back.
  const HeldFrame& anchor = held_.back();
  if (anchor.tag < 0) return;
  if (codec_->has_b_frames == 0) {
    lastHeld_.tag = anchor.tag;
    lastHeld_.rank = anchor.rank;
    lastHeld_.exact = anchor.exact;
    lastHeld_.low = anchor.low;
    lastHeld_.high = anchor.high;
    lastHeld_.frame.reset(av_frame_alloc());
    if (lastHeld_.frame && av_frame_ref(lastHeld_.frame.get(), anchor.frame.get()) < 0) lastHeld_.frame.reset();
  }
  for (auto it = waitingRepeats_.begin(); it != waitingRepeats_.end();) {
    if (it->first != anchor.tag) {
      ++it;
      continue;
    }
    holdRepeat(anchor, it->second);
    it = waitingRepeats_.erase(it);
  }
}

AviFrameDecoder::Outcome AviFrameDecoder::takeHeld(int target) {
  while (!held_.empty()) {
    HeldFrame& front = held_.front();
    if (front.rank < target) {
      held_.pop_front();
      continue;
    }
    const Verdict verdict = judge(front);
    if (verdict == Verdict::open) return Outcome::pending;
    if (verdict == Verdict::doubtful) {
      held_.pop_front();
      continue;
    }
    if (front.rank > target) return Outcome::lost;
    const bool converted = converter_->convert(*front.frame);
    held_.pop_front();
    return converted ? Outcome::found : Outcome::lost;
  }
  return Outcome::pending;
}

AviFrameDecoder::Verdict AviFrameDecoder::judge(const HeldFrame& held) const {
  if (held.exact) return Verdict::settled;
  const int low = std::max(anchorTag_, held.low);
  const int high = std::min(static_cast<int>(tags_.size()) - 1, held.high);
  bool open = false;
  for (int u = low; u <= high; ++u) {
    if (u >= feedIndex_) return Verdict::open;
    const TagState state = tags_[static_cast<std::size_t>(u)];
    if (state == TagState::lost) return Verdict::doubtful;
    open = open || state == TagState::pending;
  }
  return open ? Verdict::open : Verdict::settled;
}

AviFrameDecoder::Outcome AviFrameDecoder::admitFrame() {
  const AVFrame& frame = *frame_;
  const bool tagged = frame.pts != AV_NOPTS_VALUE && frame.pts >= 0 && frame.pts < static_cast<std::int64_t>(track_->entries.size());
  const int tag = tagged ? static_cast<int>(frame.pts) : -1;
  const bool reordered = codec_->has_b_frames > 0;
  learnKeyframe(frame);
  HeldFrame held;
  held.tag = tag;
  held.exact = true;
  held.rank = nextRank_;
  if (!anchored_) {
    // From the first entry every frame counts, as in a sequential decode.
    if (anchorTag_ != 0 && tagged) {
      // Pictures ahead of the keyframe's own display before it: leading pictures, not counted.
      if (reordered && tag != anchorTag_) {
        if (tag > anchorTag_ && tag < feedIndex_) tags_[static_cast<std::size_t>(tag)] = TagState::dropped;
        return Outcome::pending;
      }
      if (tag != anchorTag_ || !isKeyFrame(frame)) return Outcome::badStart;
    }
    anchored_ = true;
    held.rank = (!reordered && tagged) ? tag : anchorRank_;
    if (tagged) tags_[static_cast<std::size_t>(tag)] = TagState::shown;
  } else if (tagged && !reordered) {
    ++shownSinceAnchor_;
    held.rank = tag;
  } else if (!tagged) {
    ++shownSinceAnchor_;
  } else {
    const Outcome admitted = admitReordered(tag, held);
    if (admitted != Outcome::pending) return admitted;
  }
  nextRank_ = held.rank + 1;
  held.frame.reset(av_frame_alloc());
  if (!held.frame) return Outcome::pending;
  av_frame_move_ref(held.frame.get(), frame_.get());
  held_.push_back(std::move(held));
  if (spotsNotCoded_) holdWaitingRepeats();
  return Outcome::pending;
}

AviFrameDecoder::Outcome AviFrameDecoder::admitReordered(int tag, HeldFrame& held) {
  // A leading picture after all, or one from before the restart: not counted.
  const TagState state = tags_[static_cast<std::size_t>(tag)];
  if (state == TagState::dropped || tag < anchorTag_ || tag >= feedIndex_) return Outcome::pending;
  ++shownSinceAnchor_;
  // Entries that should have shown before this picture, by the reach assumed, and did not are lost.
  held.low = std::max(tag - window_, cleanCutAtOrBefore(tag));
  held.high = std::min(tag + window_, cleanCutAfter(tag) - 1);
  giveUpBefore(held.low);
  held.exact = false;
  held.rank = anchorRank_ + shownSinceAnchor_ + lostBefore(held.low);
  tags_[static_cast<std::size_t>(tag)] = TagState::shown;
  // A picture that shows after its entry was given up on, or further from its entry than assumed,
  // proves the reach too short, and every rank counted with it suspect. (Two pictures each shown at
  // most d from their entries keep their entries' order when those lie 2d or more apart.)
  const int displacement = std::abs(held.rank - tag);
  const int reach = state == TagState::pending ? 2 * displacement - 1 : window_ + 1;
  if (state == TagState::pending && reach <= window_) return Outcome::pending;
  if (window_ >= kLargestWindow) {
    tags_[static_cast<std::size_t>(tag)] = TagState::lost;
    lostTags_.insert(std::upper_bound(lostTags_.begin(), lostTags_.end(), tag), tag);
    return Outcome::pending;
  }
  window_ = std::min(kLargestWindow, state == TagState::pending ? reach : std::max(reach, window_ * 2));
  return Outcome::widen;
}

void AviFrameDecoder::giveUpBefore(int limit) {
  const int end = std::min(limit, feedIndex_);
  for (; firstOpenTag_ < end; ++firstOpenTag_) {
    TagState& state = tags_[static_cast<std::size_t>(firstOpenTag_)];
    if (state != TagState::pending) continue;
    state = TagState::lost;
    lostTags_.insert(std::upper_bound(lostTags_.begin(), lostTags_.end(), firstOpenTag_), firstOpenTag_);
  }
}

bool AviFrameDecoder::cleanCut(int keyIndex) {
  // Only an intra picture is sure to be an anchor: an index may call any chunk a keyframe.
  const LeadingPictures leading = leadingPictures(keyIndex);
  return leading.intra && leading.known && leading.count == 0;
}

int AviFrameDecoder::cleanCutAtOrBefore(int tag) {
  const auto after = std::upper_bound(keyIndices_.begin(), keyIndices_.end(), tag);
  if (after == keyIndices_.begin()) return anchorTag_;
  const int key = *(after - 1);
  return key > anchorTag_ && cleanCut(key) ? key : anchorTag_;
}

int AviFrameDecoder::cleanCutAfter(int tag) {
  const auto after = std::upper_bound(keyIndices_.begin(), keyIndices_.end(), tag);
  if (after == keyIndices_.end() || !cleanCut(*after)) return INT32_MAX;
  return *after;
}

int AviFrameDecoder::lostBefore(int limit) const {
  return static_cast<int>(std::lower_bound(lostTags_.begin(), lostTags_.end(), limit) - lostTags_.begin());
}

int AviFrameDecoder::sendEntry(int index) {
  packet_->pts = index;
  packet_->dts = index;
  if (track_->entries[static_cast<std::size_t>(index)].key) packet_->flags |= AV_PKT_FLAG_KEY;
  applyPaletteChanges(track_->entries[static_cast<std::size_t>(index)].position);
  bool carriesPalette = false;
  if (!paletteSent_ && !palette_.empty()) {
    std::uint8_t* side = av_packet_new_side_data(packet_.get(), AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (side != nullptr) {
      std::memset(side, 0, AVPALETTE_SIZE);
      std::memcpy(side, palette_.data(), std::min<std::size_t>(palette_.size() * 4, AVPALETTE_SIZE));
      carriesPalette = true;
    }
  }
  const int sent = avcodec_send_packet(codec_.get(), packet_.get());
  av_packet_unref(packet_.get());
  // A packet the decoder did not take is read and sent again, palette and all.
  if (carriesPalette && sent != AVERROR(EAGAIN)) paletteSent_ = true;
  return sent;
}

void AviFrameDecoder::applyPaletteChanges(std::int64_t position) {
  const std::vector<AviPaletteChange>& changes = track_->paletteChanges;
  for (; appliedPaletteChanges_ < changes.size() && changes[appliedPaletteChanges_].position <= position; ++appliedPaletteChanges_) {
    const AviPaletteChange& change = changes[appliedPaletteChanges_];
    const std::size_t end = static_cast<std::size_t>(change.first) + change.colours.size();
    if (palette_.size() < end) palette_.resize(end, 0xFF000000u);
    std::copy(change.colours.begin(), change.colours.end(), palette_.begin() + change.first);
    paletteSent_ = false;
  }
}

bool AviFrameDecoder::readEntry(int index, AVPacket& packet) const {
  const AviFrameEntry& entry = track_->entries[static_cast<std::size_t>(index)];
  if (entry.lost) return false;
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
  if (!frameMarkedKey(frame) || frame.pict_type != AV_PICTURE_TYPE_I) return;
  if (frame.pts < 0 || frame.pts >= static_cast<std::int64_t>(track_->entries.size())) return;
  const int index = static_cast<int>(frame.pts);
  const auto at = std::lower_bound(keyIndices_.begin(), keyIndices_.end(), index);
  if (at == keyIndices_.end() || *at != index) keyIndices_.insert(at, index);
}

void AviFrameDecoder::forgetKeyframe(int index) {
  const auto at = std::lower_bound(keyIndices_.begin(), keyIndices_.end(), index);
  if (at != keyIndices_.end() && *at == index && index != 0) keyIndices_.erase(at);
}
