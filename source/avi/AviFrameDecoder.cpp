#include "source/avi/AviFrameDecoder.h"

#include "source/avi/AviMpeg4Vol.h"
#include "source/decode/CodecOpener.h"
#include "source/decode/FfmpegCompat.h"
#include "source/decode/FfmpegLog.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

namespace {

// How far past the target the decoder may run without showing the restart keyframe before that
// keyframe is judged not to be one.
constexpr int kKeyframeSlack = 32;
// Restarts that may fail on a false keyframe before decoding falls back to the first entry.
constexpr int kRestartAttempts = 3;
// Failed pictures tolerated while draining the decoder before it is taken to be done.
constexpr int kDrainErrors = 64;

// The MPEG-4 Visual headers in front of the first chunk's picture, for a stream without extradata:
// libavcodec learns from them how the stream stores B-frames (DivX's packed ones), which a decoder
// that begins at a later keyframe would otherwise never see.
std::vector<std::uint8_t> firstLayerHeaders(const std::shared_ptr<const AviSource>& source,
                                            const std::shared_ptr<const AviVideoTrack>& track) {
  const AVCodecParameters& parameters = *track->codec;
  if (parameters.codec_id != AV_CODEC_ID_MPEG4 || parameters.extradata_size > 0 || track->entries.empty()) return {};
  PacketPtr packet(av_packet_alloc());
  // The layer's size is checked against the decoder's limit before the headers are used.
  const AviChunkReader chunks(source, track, INT64_MAX);
  if (!packet || !chunks.read(0, *packet)) return {};
  const std::size_t length = mpeg4HeadersBeforeFirstVop(packet->data, static_cast<std::size_t>(packet->size));
  return std::vector<std::uint8_t>(packet->data, packet->data + length);
}

// Gives `codec` the `headers` as its extradata if it has none and they fit its picture limit.
void attachHeaders(AVCodecContext& codec, const std::vector<std::uint8_t>& headers) {
  if (headers.empty() || codec.extradata_size > 0) return;
  if (!layerHeadersFitLimit(codec.codec_id, codec.max_pixels, headers.data(), headers.size())) return;
  auto* copy = static_cast<std::uint8_t*>(av_mallocz(headers.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (copy == nullptr) return;
  std::memcpy(copy, headers.data(), headers.size());
  av_freep(&codec.extradata);
  codec.extradata = copy;
  codec.extradata_size = static_cast<int>(headers.size());
}

// The stream's decoder, given the `headers` where it has no extradata; refused when its layer
// headers state pictures past its limit.
CodecContextPtr openStreamCodec(const AVCodecParameters& parameters, DecoderThreads threads,
                                const std::vector<std::uint8_t>& headers) {
  CodecSetup setup;
  setup.threads = threads;
  setup.prepare = [&headers](AVCodecContext& codec) {
    attachHeaders(codec, headers);
    return layerHeadersFitLimit(codec.codec_id, codec.max_pixels, codec.extradata,
                                static_cast<std::size_t>(std::max(codec.extradata_size, 0)));
  };
  return openCodec(parameters, setup);
}

}  // namespace

std::unique_ptr<AviFrameDecoder> AviFrameDecoder::open(std::shared_ptr<const AviSource> source, int streamNumber,
                                                       const BITMAPINFOHEADER* wanted, DecoderThreads threads) {
  if (!source || streamNumber < 0 || static_cast<std::size_t>(streamNumber) >= source->videoTracks.size()) {
    return nullptr;
  }
  std::shared_ptr<const AviVideoTrack> track = source->videoTracks[static_cast<std::size_t>(streamNumber)];
  if (!track) return nullptr;
  const std::optional<DibFormat> format = chooseDibFormat(wanted, track->codec->width, track->codec->height);
  if (!format) return nullptr;
  // A decoder of threads of its own starts them with its first frame: one opened and never asked
  // (a run that decodes in lanes of its own) costs no threads and no per-thread state.
  CodecContextPtr codec = openStreamCodec(*track->codec, DecoderThreads::caller, firstLayerHeaders(source, track));
  if (!codec) return nullptr;
  std::unique_ptr<AviDibConverter> converter = AviDibConverter::create(*format);
  if (!converter) return nullptr;
  auto decoder = std::unique_ptr<AviFrameDecoder>(
      new AviFrameDecoder(std::move(source), std::move(track), std::move(codec), std::move(converter)));
  if (!decoder->packet_ || !decoder->frame_) return nullptr;
  decoder->threadsLater_ = threads == DecoderThreads::own;
  return decoder;
}

void AviFrameDecoder::startOwnThreads() {
  threadsLater_ = false;
  CodecContextPtr threaded = openStreamCodec(*track_->codec, DecoderThreads::own, firstLayerHeaders(source_, track_));
  // Without them the decoder goes on on the caller's thread alone.
  if (!threaded) return;
  loop_.replace(std::move(threaded));
  restartPoints_.decoderReorders(loop_.codec().has_b_frames > 0, 0);
}

AviFrameDecoder::AviFrameDecoder(std::shared_ptr<const AviSource> source, std::shared_ptr<const AviVideoTrack> track,
                                 CodecContextPtr codec, std::unique_ptr<AviDibConverter> converter)
    : source_(std::move(source)),
      track_(std::move(track)),
      loop_(std::move(codec)),
      converter_(std::move(converter)),
      chunks_(source_, track_, loop_.codec().max_pixels),
      palette_(source_->layout.streams[static_cast<std::size_t>(track_->streamNumber)], *track_),
      restartPoints_(*track_, chunks_),
      order_(static_cast<int>(track_->entries.size()), restartPoints_),
      packet_(av_packet_alloc()),
      frame_(av_frame_alloc()) {
  const AviStreamHeader& header = source_->layout.streams[static_cast<std::size_t>(track_->streamNumber)];
  // Some decoders say at opening that they hold pictures back (from the codec's headers).
  restartPoints_.decoderReorders(loop_.codec().has_b_frames > 0, 0);
  firstPosition_ = header.start;
  endPosition_ = std::min<std::int64_t>(firstPosition_ + header.length, track_->deliverableEnd);
}

void* AviFrameDecoder::frameAt(std::int32_t position) {
  if (position < firstPosition_ || position >= endPosition_) return nullptr;
  const int index = entryAtOrBefore(position);
  if (index < 0) return nullptr;
  if (index == cachedIndex_) return converter_->packedDib();
  cachedIndex_ = -1;
  if (threadsLater_) startOwnThreads();
  if (decodeEntry(index)) {
    cachedIndex_ = index;
    return converter_->packedDib();
  }
  return nullptr;
}

int AviFrameDecoder::entryAtOrBefore(std::int64_t position) const {
  const auto& entries = track_->entries;
  const auto after =
      std::upper_bound(entries.begin(), entries.end(), position,
                       [](std::int64_t wanted, const AviFrameEntry& entry) { return wanted < entry.position; });
  return static_cast<int>(after - entries.begin()) - 1;
}

bool AviFrameDecoder::decodeEntry(int target) {
  if (needsRestart(target)) {
    const std::optional<int> key = restartPoints_.keyShownAt(target);
    if (key && decodeKeyAlone(*key)) return true;
  }
  for (int attempt = 0; attempt <= kRestartAttempts;) {
    if (attempt == kRestartAttempts) {
      restartAt(0);
    } else if (needsRestart(target)) {
      restartAt(restartPoints_.choose(target));
    }
    const Outcome outcome = decodeUntil(target);
    if (outcome == Outcome::found) return true;
    // Decoding on stays good after a position that has no sure picture, unless it ran dry.
    if (outcome == Outcome::noPicture) {
      live_ = live_ && !exhausted_;
      return false;
    }
    live_ = false;
    // The stream reorders further than assumed: the same restart again, with the wider reach.
    if (outcome == Outcome::widen) continue;
    if (outcome != Outcome::badStart || order_.restartEntry() == 0) return false;
    restartPoints_.forget(order_.restartEntry());
    ++attempt;
  }
  return false;
}

bool AviFrameDecoder::decodeKeyAlone(int key) {
  restartAt(key);
  // Drained, the decoder takes nothing more until the next restart.
  live_ = false;
  if (!chunks_.read(key, *packet_)) return false;
  sendEntry(key);
  loop_.drain();
  for (int errors = 0; errors <= kDrainErrors;) {
    const DecodingLoop::Received received = loop_.receive(*frame_);
    if (received == DecodingLoop::Received::failed) {
      ++errors;
      continue;
    }
    if (received != DecodingLoop::Received::picture) return false;
    const AVFrame& frame = *frame_;
    const bool keyPicture = frame.pts == key && (frameMarkedKey(frame) || frame.pict_type == AV_PICTURE_TYPE_I);
    const bool converted = keyPicture && converter_->convert(frame);
    av_frame_unref(frame_.get());
    if (keyPicture) return converted;
  }
  return false;
}

bool AviFrameDecoder::needsRestart(int target) {
  if (!live_ || !order_.keyframeShown()) return true;
  if (target < order_.lowestAnswerable()) return true;
  // Decoding on is kept unless a keyframe beyond the next packet lies on the way to the target.
  return restartPoints_.choose(target) > order_.nextToFeed();
}

void AviFrameDecoder::restartAt(int keyIndex) {
  loop_.restart();
  order_.restart(keyIndex, restartPoints_.leadingPictures(keyIndex).count);
  pictures_.clear();
  firstPicture_ = 0;
  palette_.restart();
  live_ = true;
  exhausted_ = false;
}

AviFrameDecoder::Outcome AviFrameDecoder::decodeUntil(int target) {
  int errorsWhileDraining = 0;
  for (;;) {
    const AviDisplayOrder::Answer answer = order_.answer(target);
    if (answer.kind == AviDisplayOrder::Answer::Kind::found) {
      return deliver(answer.picture) ? Outcome::found : Outcome::noPicture;
    }
    if (answer.kind == AviDisplayOrder::Answer::Kind::none) return Outcome::noPicture;
    if (exhausted_) return order_.keyframeShown() ? Outcome::noPicture : Outcome::badStart;
    const DecodingLoop::Received received = loop_.receive(*frame_);
    if (received == DecodingLoop::Received::picture) {
      const std::optional<Outcome> ended = admitPicture();
      av_frame_unref(frame_.get());
      if (ended) return *ended;
      continue;
    }
    // While draining, a picture that fails is skipped and the next one asked for, a bounded number
    // of times; at the end, whatever was fed and never shown is given up.
    const bool failedWhileDraining = received == DecodingLoop::Received::failed && loop_.drained();
    if (failedWhileDraining && ++errorsWhileDraining <= kDrainErrors) continue;
    if (received == DecodingLoop::Received::dry || loop_.drained()) {
      order_.decoderDry();
      exhausted_ = true;
      continue;
    }
    // A picture the decoder could not produce is simply not counted; feeding goes on.
    if (!order_.keyframeShown() && order_.nextToFeed() > std::max(target, order_.restartEntry()) + kKeyframeSlack) {
      return Outcome::badStart;
    }
    feedNext(target);
  }
}

void AviFrameDecoder::feedNext(int target) {
  const int index = order_.nextToFeed();
  if (index >= static_cast<int>(track_->entries.size())) {
    loop_.drain();
    return;
  }
  if (!chunks_.read(index, *packet_)) {
    order_.unreadable();
    return;
  }
  const AviDisplayOrder::Chunk chunk = chunks_.classify(*packet_);
  if (order_.mayBeSkipped(chunk, target)) {
    av_packet_unref(packet_.get());
    order_.skipped();
    return;
  }
  // A packet the decoder did not take is read and sent again; one it refused counts as fed.
  if (sendEntry(index) == AVERROR(EAGAIN)) return;
  order_.fed(chunk);
}

int AviFrameDecoder::sendEntry(int index) {
  const AviFrameEntry& entry = track_->entries[static_cast<std::size_t>(index)];
  packet_->pts = index;
  packet_->dts = index;
  if (entry.key) packet_->flags |= AV_PKT_FLAG_KEY;
  const bool carriesPalette = palette_.attachTo(*packet_, entry.position);
  logPacketSent(&loop_.codec(), index);
  const int sent = loop_.send(*packet_);
  av_packet_unref(packet_.get());
  if (carriesPalette && sent != AVERROR(EAGAIN)) palette_.taken();
  return sent;
}

std::optional<AviFrameDecoder::Outcome> AviFrameDecoder::admitPicture() {
  const AVFrame& frame = *frame_;
  const bool tagged =
      frame.pts != AV_NOPTS_VALUE && frame.pts >= 0 && frame.pts < static_cast<std::int64_t>(track_->entries.size());
  AviDisplayOrder::Picture picture;
  picture.tag = tagged ? static_cast<int>(frame.pts) : -1;
  picture.key = frameMarkedKey(frame) || frame.pict_type == AV_PICTURE_TYPE_I;
  picture.reordered = loop_.codec().has_b_frames > 0;
  // A decoder found to reorder only now may have been restarted where that is not safe.
  if (restartPoints_.decoderReorders(picture.reordered, order_.restartEntry())) return Outcome::widen;
  if (tagged && frameMarkedKey(frame) && frame.pict_type == AV_PICTURE_TYPE_I) restartPoints_.learn(picture.tag);
  const AviDisplayOrder::Admission admission = order_.shown(picture);
  // Every picture reported takes a number, held or not.
  FramePtr kept;
  if (admission == AviDisplayOrder::Admission::held) {
    kept.reset(av_frame_alloc());
    if (kept) av_frame_move_ref(kept.get(), frame_.get());
  }
  pictures_.push_back(std::move(kept));
  releasePictures();
  if (admission == AviDisplayOrder::Admission::badStart) return Outcome::badStart;
  if (admission == AviDisplayOrder::Admission::widen) return Outcome::widen;
  return std::nullopt;
}

bool AviFrameDecoder::deliver(int number) {
  const int at = number - firstPicture_;
  const bool converted = at >= 0 && at < static_cast<int>(pictures_.size()) &&
                         pictures_[static_cast<std::size_t>(at)] &&
                         converter_->convert(*pictures_[static_cast<std::size_t>(at)]);
  releasePictures();
  return converted;
}

void AviFrameDecoder::releasePictures() {
  const int firstInUse = order_.firstPictureInUse();
  while (!pictures_.empty() && firstPicture_ < firstInUse) {
    pictures_.pop_front();
    ++firstPicture_;
  }
}
