/*
 * Passes copies of decoded frames between threads through one queue, guarded together with the
 * role counts by a single mutex. A lane's tryHand() copies a frame in, a maker's take() or
 * takeWithin() moves it out, and done() returns its charge and may keep its buffer for a later
 * copy. The counts of handers and makers decide how many frames may wait and when take() gives up,
 * so a role that ends or changes wakes the waiting threads.
 */
#include "run/HandedFrames.h"

#include "image/cDIB.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

HandedFrames::Role HandedFrames::hander() {
  const std::lock_guard lock(mutex_);
  ++handers_;
  return Role(*this, Role::Kind::hander);
}

HandedFrames::Role HandedFrames::maker() {
  const std::lock_guard lock(mutex_);
  ++makers_;
  return Role(*this, Role::Kind::maker);
}

HandedFrames::Role& HandedFrames::Role::operator=(Role&& other) noexcept {
  if (this != &other) {
    // The part held so far ends first, so its count is given back; the emptied other then counts
    // nothing when it is destroyed.
    end();
    frames_ = std::exchange(other.frames_, nullptr);
    kind_ = std::exchange(other.kind_, Kind::none);
  }
  return *this;
}

void HandedFrames::Role::becomeMaker() {
  if (frames_ == nullptr || kind_ != Kind::hander) return;
  {
    const std::lock_guard lock(frames_->mutex_);
    --frames_->handers_;
    ++frames_->makers_;
  }
  kind_ = Kind::maker;
  // The last hander to go brings handers_ to zero, which ends the wait in take(), so every waiting
  // maker must look again.
  frames_->changed_.notify_all();
}

std::optional<HandedFrames::Frame> HandedFrames::Role::leave() noexcept {
  if (frames_ == nullptr || kind_ != Kind::maker) return std::nullopt;
  HandedFrames& frames = *frames_;
  {
    const std::lock_guard lock(frames.mutex_);
    // makers_ still counts this maker. With 2 makers and 1 frame waiting it may go, as the other
    // can take that frame; with 2 waiting it gets one to make first and keeps its role.
    const bool leftWithNoMaker = std::cmp_greater_equal(frames.waiting_.size(), frames.makers_);
    if (!frames.stopping_ && !frames.waiting_.empty() && leftWithNoMaker) {
      Frame frame = std::move(frames.waiting_.front());
      frames.waiting_.pop_front();
      return frame;
    }
  }
  end();
  return std::nullopt;
}

void HandedFrames::Role::end() noexcept {
  if (frames_ == nullptr) return;
  {
    const std::lock_guard lock(frames_->mutex_);
    if (kind_ == Kind::hander) --frames_->handers_;
    if (kind_ == Kind::maker) --frames_->makers_;
  }
  frames_->changed_.notify_all();
  frames_ = nullptr;
  kind_ = Kind::none;
}

bool HandedFrames::tryHand(std::int64_t index, const void* pDib) noexcept {
  const std::optional<BmpFileBytes> dib = cDIB::PackedDIBFileBytes(pDib);
  if (!dib) return false;
  const std::size_t bytes = dib->bitmapInfoSize + dib->bitsSize;
  if (!takes(bytes)) return false;
  Frame frame;
  frame.index = index;
  {
    // The lock is held for the check and the spare buffer but not for the copy, so other threads
    // go on meanwhile; a stop may come in between, hence the second look at stopping_ below.
    const std::lock_guard lock(mutex_);
    if (stopping_ || std::cmp_greater_equal(waiting_.size(), makers_)) return false;
    if (!spare_.empty()) {
      frame.dib = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  frame.charge = StoreCharge::held(budget_, bytes);
  if (!frame.charge) {
    // The spare buffer taken above goes back for another frame.
    done(std::move(frame));
    return false;
  }
  try {
    frame.dib.resize(bytes);
  } catch (const std::exception&) {
    // Without memory for the copy the lane makes the file itself.
    return false;
  }
  std::memcpy(frame.dib.data(), dib->bitmapInfo, dib->bitmapInfoSize);
  std::memcpy(frame.dib.data() + dib->bitmapInfoSize, dib->bits, dib->bitsSize);
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return false;
    try {
      waiting_.push_back(std::move(frame));
    } catch (const std::exception&) {
      return false;
    }
  }
  changed_.notify_one();
  return true;
}

std::optional<HandedFrames::Frame> HandedFrames::take() noexcept {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopping_ || !waiting_.empty() || handers_ == 0; });
  if (stopping_ || waiting_.empty()) return std::nullopt;
  Frame frame = std::move(waiting_.front());
  waiting_.pop_front();
  return frame;
}

std::optional<HandedFrames::Frame> HandedFrames::takeWithin(std::chrono::milliseconds most) noexcept {
  std::unique_lock lock(mutex_);
  // handers_ plays no part here: even with none left, this waits for a frame, a stop or the time
  // to pass.
  changed_.wait_for(lock, most, [this] { return stopping_ || !waiting_.empty(); });
  if (stopping_ || waiting_.empty()) return std::nullopt;
  Frame frame = std::move(waiting_.front());
  waiting_.pop_front();
  return frame;
}

void HandedFrames::done(Frame&& frame) noexcept {
  frame.charge.release();
  const std::lock_guard lock(mutex_);
  // One spare buffer a maker: a frame's copy then costs no fresh pages.
  if (frame.dib.capacity() > 0 && std::cmp_less(spare_.size(), makers_)) {
    try {
      spare_.push_back(std::move(frame.dib));
    } catch (const std::exception&) {
      // The buffer is freed instead.
    }
  }
}

void HandedFrames::stop() noexcept {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  changed_.notify_all();
}
