#include "source/container/ContainerFrameDecoder.h"

#include <algorithm>

#include "source/decode/FfmpegCompat.h"
#include "source/decode/FfmpegLog.h"

namespace {

// Packets fed past the wanted one without the restart packet's picture before the restart is
// judged no restart point (beyond what the decoder's threads hold back).
constexpr int kKeySlack = 64;
// Restart points that may prove false for one request before decoding goes from the first packet.
constexpr int kRestartAttempts = 3;
// Failed pictures tolerated while draining the decoder.
constexpr int kDrainErrors = 64;
CodecContextPtr openStreamCodec(const AVCodecParameters& parameters, DecoderThreads threads) {
  CodecSetup setup;
  setup.threads = threads;
  return openCodec(parameters, setup);
}

}  // namespace

std::unique_ptr<ContainerFrameDecoder> ContainerFrameDecoder::open(std::shared_ptr<const ContainerSource> source,
                                                                   const BITMAPINFOHEADER* wanted,
                                                                   DecoderThreads threads) {
  if (!source || source->index.packetOfPosition.empty()) return nullptr;
  const std::optional<DibFormat> format = chooseDibFormat(wanted, source->width, source->height);
  if (!format) return nullptr;
  std::unique_ptr<ContainerUprightDib> upright;
  if (source->upright.turns()) {
    upright = ContainerUprightDib::create(*format, source->upright);
    if (!upright) return nullptr;
  }
  std::unique_ptr<AviDibConverter> converter =
      AviDibConverter::create(ContainerUprightDib::codedFormat(*format, source->upright));
  if (!converter) return nullptr;
  // Threads and the file's own demuxer come with the first frame: a decoder opened and never
  // asked (a run that decodes in lanes of its own) costs neither.
  CodecContextPtr codec = openStreamCodec(*source->codec, DecoderThreads::caller);
  if (!codec) return nullptr;
  auto decoder = std::unique_ptr<ContainerFrameDecoder>(
      new ContainerFrameDecoder(std::move(source), std::move(codec), std::move(converter), std::move(upright)));
  if (!decoder->packet_ || !decoder->frame_) return nullptr;
  decoder->threadsLater_ = threads == DecoderThreads::own;
  return decoder;
}

bool ContainerFrameDecoder::readyToDecode() {
  if (threadsLater_) {
    threadsLater_ = false;
    // Without them the decoder goes on on the caller's thread alone.
    if (CodecContextPtr threaded = openStreamCodec(*source_->codec, DecoderThreads::own)) {
      loop_.replace(std::move(threaded));
    }
  }
  if (!reader_) reader_ = ContainerPacketReader::open(source_);
  return reader_ != nullptr;
}

ContainerFrameDecoder::ContainerFrameDecoder(std::shared_ptr<const ContainerSource> source, CodecContextPtr codec,
                                             std::unique_ptr<AviDibConverter> converter,
                                             std::unique_ptr<ContainerUprightDib> upright)
    : source_(std::move(source)),
      index_(source_->index),
      loop_(std::move(codec)),
      converter_(std::move(converter)),
      upright_(std::move(upright)),
      packet_(av_packet_alloc()),
      frame_(av_frame_alloc()),
      forgotten_(index_.packets.size(), false) {}

void* ContainerFrameDecoder::frameAt(std::int32_t position) {
  if (position < 0 || position >= static_cast<std::int32_t>(index_.packetOfPosition.size())) return nullptr;
  if (position == cachedPosition_) return upright_ ? upright_->packedDib() : converter_->packedDib();
  cachedPosition_ = -1;
  if (!readyToDecode() || !decodePosition(position)) return nullptr;
  cachedPosition_ = position;
  return upright_ ? upright_->packedDib() : converter_->packedDib();
}

bool ContainerFrameDecoder::decodePosition(int position) {
  const int target = index_.packetOfPosition[static_cast<std::size_t>(position)];
  if (!decodingOnReaches(target)) {
    if (restartFor(target) == target && decodeKeyAlone(target)) return true;
    restartAt(restartFor(target));
  }
  int badStarts = 0;
  for (;;) {
    const Outcome outcome = decodeUntil(target);
    if (outcome == Outcome::found) return true;
    live_ = false;
    if (restartPacket_ == 0) return false;
    if (outcome == Outcome::badStart) {
      forgotten_[static_cast<std::size_t>(restartPacket_)] = true;
      if (++badStarts < kRestartAttempts) {
        restartAt(restartFor(target));
        continue;
      }
    }
    restartAt(0);
  }
}

bool ContainerFrameDecoder::decodeKeyAlone(int key) {
  restartAt(key);
  // Drained, the decoder takes nothing more until the next restart.
  live_ = false;
  feedNext();
  loop_.drain();
  for (int errors = 0; errors <= kDrainErrors;) {
    const DecodingLoop::Received received = loop_.receive(*frame_);
    if (received == DecodingLoop::Received::failed) {
      ++errors;
      continue;
    }
    if (received != DecodingLoop::Received::picture) return false;
    const bool keyPicture = frame_->pts == key && (frameMarkedKey(*frame_) || frame_->pict_type == AV_PICTURE_TYPE_I);
    const bool delivered = keyPicture && deliver();
    av_frame_unref(frame_.get());
    if (keyPicture) return delivered;
  }
  return false;
}

bool ContainerFrameDecoder::shownBefore(int a, int b) const {
  if (index_.timed) {
    return index_.packets[static_cast<std::size_t>(a)].pts < index_.packets[static_cast<std::size_t>(b)].pts;
  }
  const int shownA = index_.positionOfPacket[static_cast<std::size_t>(a)];
  const int shownB = index_.positionOfPacket[static_cast<std::size_t>(b)];
  return shownA >= 0 && shownB >= 0 ? shownA < shownB : a < b;
}

int ContainerFrameDecoder::restartFor(int target) const {
  const std::vector<int>& keys = index_.keyPackets;
  for (auto key = std::upper_bound(keys.begin(), keys.end(), target); key != keys.begin();) {
    --key;
    if (forgotten_[static_cast<std::size_t>(*key)] || shownBefore(target, *key)) continue;
    return *key;
  }
  return 0;
}

bool ContainerFrameDecoder::decodingOnReaches(int target) const {
  if (!live_ || target < restartPacket_) return false;
  if (index_.positionOfPacket[static_cast<std::size_t>(target)] <= lastShown_) return false;
  // A restart point ahead of what was fed makes the shorter way.
  return restartFor(target) <= nextToFeed_;
}

void ContainerFrameDecoder::restartAt(int keyPacket) {
  loop_.restart();
  restartPacket_ = keyPacket;
  restartShown_ = keyPacket == 0;
  nextToFeed_ = keyPacket;
  lastShown_ = -1;
  live_ = true;
}

ContainerFrameDecoder::Outcome ContainerFrameDecoder::decodeUntil(int target) {
  int errorsWhileDraining = 0;
  for (;;) {
    const DecodingLoop::Received received = loop_.receive(*frame_);
    if (received == DecodingLoop::Received::picture) {
      const std::optional<Outcome> ended = admitPicture(target);
      av_frame_unref(frame_.get());
      if (ended) return *ended;
      continue;
    }
    if (received == DecodingLoop::Received::dry) return restartShown_ ? Outcome::missing : Outcome::badStart;
    if (loop_.drained()) {
      if (++errorsWhileDraining > kDrainErrors) return Outcome::missing;
      continue;
    }
    // A picture the decoder could not make is not counted; feeding goes on.
    const int slack = kKeySlack + loop_.codec().thread_count;
    if (!restartShown_ && nextToFeed_ > std::max(target, restartPacket_) + slack) return Outcome::badStart;
    feedNext();
  }
}

void ContainerFrameDecoder::feedNext() {
  if (nextToFeed_ >= static_cast<int>(index_.packets.size()) || !reader_->read(nextToFeed_, *packet_)) {
    // The end of the stream, or of what the file still holds.
    loop_.drain();
    return;
  }
  // The tag that names the picture this packet codes; the decoder drops no picture of its own.
  packet_->pts = nextToFeed_;
  packet_->dts = nextToFeed_;
  packet_->flags &= ~AV_PKT_FLAG_DISCARD;
  logPacketSent(&loop_.codec(), nextToFeed_);
  // Every picture was asked for before this packet, so the decoder has room for it; one it
  // refuses as damaged counts as fed.
  loop_.send(*packet_);
  av_packet_unref(packet_.get());
  ++nextToFeed_;
}

std::optional<ContainerFrameDecoder::Outcome> ContainerFrameDecoder::admitPicture(int target) {
  const AVFrame& frame = *frame_;
  if (frame.pts == AV_NOPTS_VALUE || frame.pts < 0 || frame.pts >= static_cast<std::int64_t>(index_.packets.size())) {
    return std::nullopt;
  }
  const int tag = static_cast<int>(frame.pts);
  // Pictures shown before the restart packet's may need what came before it; from the first
  // packet every picture counts, as on FFmpeg's command line.
  const bool leading = restartPacket_ != 0 && shownBefore(tag, restartPacket_);
  if (!restartShown_) {
    if (tag == restartPacket_) {
      if (!frameMarkedKey(frame) && frame.pict_type != AV_PICTURE_TYPE_I) return Outcome::badStart;
      restartShown_ = true;
    } else {
      return leading ? std::nullopt : std::optional<Outcome>(Outcome::badStart);
    }
  }
  if (leading && tag != restartPacket_) return std::nullopt;
  const int position = index_.positionOfPacket[static_cast<std::size_t>(tag)];
  if (position < 0) return std::nullopt;
  const int wanted = index_.positionOfPacket[static_cast<std::size_t>(target)];
  if (tag == target) {
    lastShown_ = std::max(lastShown_, position);
    return deliver() ? Outcome::found : Outcome::missing;
  }
  // Pictures come out in display order: past the wanted one, it is not coming.
  if (position > wanted) return Outcome::missing;
  lastShown_ = std::max(lastShown_, position);
  return std::nullopt;
}

bool ContainerFrameDecoder::deliver() {
  // A picture the decoder had to patch up (a packet cut short, a reference it never saw) is not
  // the file's picture: the position gives none rather than a wrong one.
  if (frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0) return false;
  if (!converter_->convert(*frame_)) return false;
  if (upright_) upright_->turn(converter_->packedDib());
  return true;
}
