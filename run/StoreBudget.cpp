#include "run/StoreBudget.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include <sys/resource.h>

namespace {

// Unnamed files beyond this gain nothing: the lanes are at most a few hundred frames ahead.
constexpr std::size_t kMostFiles = 1024;
// Bytes of files ahead of their names, unnamed or in memory: on tmpfs unnamed files are memory,
// and a full destination brings them back into it. Four 4K BMP files; an 8K one is written in
// its turn by the lane that made it, as FFmpeg's command line writes every file.
constexpr std::size_t kAheadBytes = std::size_t{100} << 20;

std::size_t openLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 256;
  return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t openDescriptors() {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
    ++count;
  }
  return error ? 64 : count;
}

}  // namespace

StoreBudget& StoreBudget::process() {
  static StoreBudget shared(filesFor(openLimit(), openDescriptors()), kAheadBytes);
  return shared;
}

std::size_t StoreBudget::filesFor(std::size_t openLimit, std::size_t openNow) {
  // What the rest of the process opens later (AVI files of further jobs, files written under
  // their names, the toolkit) keeps a quarter of the room and a few dozen more.
  const std::size_t reserve = openNow + 48 + openLimit / 4;
  if (openLimit <= reserve) return 0;
  return std::min(openLimit - reserve, kMostFiles);
}

StoreBudget::StoreBudget(std::size_t files, std::size_t bytes) : files_(files), bytes_(bytes) {}

bool StoreBudget::takeStaged(std::size_t bytes) {
  const std::lock_guard lock(mutex_);
  if (filesUsed_ >= files_ || bytesUsed_ + bytes > bytes_) return false;
  ++filesUsed_;
  bytesUsed_ += bytes;
  return true;
}

void StoreBudget::giveBackStaged(std::size_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    --filesUsed_;
    bytesUsed_ -= bytes;
  }
  givenBack_.notify_all();
}

bool StoreBudget::takeHeld(std::size_t bytes) {
  const std::lock_guard lock(mutex_);
  if (bytesUsed_ + bytes > bytes_) return false;
  bytesUsed_ += bytes;
  return true;
}

bool StoreBudget::hasRoomFor(std::size_t bytes) {
  const std::lock_guard lock(mutex_);
  return bytesUsed_ + bytes <= bytes_;
}

void StoreBudget::giveBackHeld(std::size_t bytes) {
  const std::lock_guard lock(mutex_);
  bytesUsed_ -= bytes;
}

void StoreBudget::stagedBecameHeld() {
  {
    const std::lock_guard lock(mutex_);
    --filesUsed_;
  }
  givenBack_.notify_all();
}

void StoreBudget::awaitGivenBack(std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  givenBack_.wait_for(lock, most);
}

StoreCharge StoreCharge::staged(StoreBudget& budget, std::size_t bytes) {
  if (!budget.takeStaged(bytes)) return {};
  return {budget, Kind::staged, bytes};
}

StoreCharge StoreCharge::held(StoreBudget& budget, std::size_t bytes) {
  if (!budget.takeHeld(bytes)) return {};
  return {budget, Kind::held, bytes};
}

StoreCharge& StoreCharge::operator=(StoreCharge&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = std::exchange(other.budget_, nullptr);
    kind_ = std::exchange(other.kind_, Kind::none);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void StoreCharge::becomeHeld() {
  if (budget_ == nullptr || kind_ != Kind::staged) return;
  budget_->stagedBecameHeld();
  kind_ = Kind::held;
}

void StoreCharge::release() {
  if (budget_ == nullptr) return;
  if (kind_ == Kind::staged) budget_->giveBackStaged(bytes_);
  if (kind_ == Kind::held) budget_->giveBackHeld(bytes_);
  budget_ = nullptr;
  kind_ = Kind::none;
}
