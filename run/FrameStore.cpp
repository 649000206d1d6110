#include "run/FrameStore.h"

#include "image/FileFolder.h"
#include "run/FileFate.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/statvfs.h>

namespace {

// How long a file waits for a descriptor given back before it fails for want of one.
constexpr std::chrono::seconds kDescriptorPatience{10};
constexpr std::chrono::milliseconds kDescriptorWait{20};
// How often a caller waiting for a position asks whether to stop.
constexpr std::chrono::milliseconds kStopLook{50};

// CINESTRIP_NO_UNNAMED_FILES=1 makes every folder behave as one on a file system without unnamed
// files (FAT, exFAT through FUSE), to try that path on any disk.
bool unnamedFilesByDefault() {
  const char* value = std::getenv("CINESTRIP_NO_UNNAMED_FILES");
  return value == nullptr || value[0] == '\0' || value[0] == '0';
}

std::atomic<bool> unnamedFilesAllowed{unnamedFilesByDefault()};
std::atomic<bool> writingAheadAllowed{true};
std::atomic<bool> freeSpaceHeeded{true};
std::atomic<void (*)(const std::string&)> namingWait{nullptr};

}  // namespace

FrameStore::StagingCount::StagingCount(FrameStore& store) : store_(store) {
  if (!store.writesAhead_) return;
  const std::lock_guard lock(store.mutex_);
  if (store.writingAheadEnded_ || store.stopping_) return;
  ++store.staging_;
  active_ = true;
}

void FrameStore::StagingCount::leave() {
  if (!active_) return;
  {
    const std::lock_guard lock(store_.mutex_);
    leaveHoldingLock();
  }
  store_.changed_.notify_all();
}

void FrameStore::StagingCount::leaveHoldingLock() {
  if (!active_) return;
  --store_.staging_;
  active_ = false;
}

FrameStore::FrameStore(const std::string& anyFileName, StoreBudget& budget, std::int64_t mostAhead)
    : budget_(budget),
      writesAhead_(writingAheadAllowed),
      waits_(unnamedFilesAllowed && StagedFile::folderTakesUnnamedFiles(anyFileName)
                 ? StagedFile::Waits::unnamed
                 : StagedFile::Waits::underTemporaryName),
      folder_(folderOf(anyFileName)),
      mostAhead_(mostAhead),
      ring_(static_cast<std::size_t>(mostAhead) + 2) {
  try {
    namer_ = std::thread([this] { nameWhatIsHandedOver(); });
  } catch (const std::system_error&) {
    // Without it the caller names each file itself.
  }
}

FrameStore::~FrameStore() {
  {
    const std::lock_guard lock(namingMutex_);
    namerEnds_ = true;
  }
  namingChanged_.notify_all();
  if (namer_.joinable()) namer_.join();
}

void FrameStore::allowUnnamedFiles(bool allowed) { unnamedFilesAllowed = allowed; }

void FrameStore::allowWritingAhead(bool allowed) { writingAheadAllowed = allowed; }

void FrameStore::heedFreeSpace(bool heeded) { freeSpaceHeeded = heeded; }

void FrameStore::slowNamingWith(void (*wait)(const std::string& fileName)) { namingWait = wait; }

bool FrameStore::awaitRoom(std::int64_t index) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this, index] { return stopping_ || index <= turn_ + mostAhead_; });
  return !stopping_;
}

void FrameStore::handInWithoutFile(std::int64_t index, Outcome outcome) noexcept {
  Entry entry;
  entry.index = index;
  entry.outcome = std::move(outcome);
  deliver(std::move(entry), nullptr);
}

void FrameStore::handInFile(std::int64_t index, const std::string& fileName,
                            std::span<const OutputFile::Piece> pieces, std::size_t bytes) noexcept {
  StagingCount staging(*this);
  Entry entry;
  try {
    entry = prepare(index, fileName, pieces, bytes, staging);
  } catch (const std::exception&) {
    // Out of memory for one file is that file's failure, not the end of the program.
    entry = Entry{};
    entry.outcome = Outcome{true, FileResult::notWritten, ENOMEM, {}};
  }
  entry.index = index;
  try {
    entry.outcome.fileName = fileName;
  } catch (const std::exception&) {
    // Told without its name, as a file that failed.
    entry.outcome.result = FileResult::notWritten;
    entry.outcome.error = ENOMEM;
  }
  deliver(std::move(entry), &staging);
}

FrameStore::Entry FrameStore::prepare(std::int64_t index, const std::string& fileName,
                                      std::span<const OutputFile::Piece> pieces, std::size_t bytes,
                                      StagingCount& staging) {
  Entry entry;
  entry.outcome.picture = true;
  const int refusal = nameRefusal(fileName);
  HandedInFile file;
  file.nameRefused = refusal != 0;
  if (!file.nameRefused) {
    file.aheadAllowed = staging.active();
    file.roomAhead = hasRoomAhead(index, bytes);
  }
  for (std::optional<Keeping> way = keepingFor(file); way; way = keepingFor(file, *way)) {
    entry.keeping = *way;
    // Nothing of this file is written ahead: a full destination need not wait for it.
    if (*way != Keeping::writtenAhead) staging.leave();
    switch (*way) {
      case Keeping::refused:
        // Something other than a file under the name fails this file alone, never opened.
        entry.outcome.result = FileResult::notWritten;
        entry.outcome.error = refusal;
        return entry;
      case Keeping::writtenAhead:
        if (stageInto(entry, fileName, pieces, bytes)) return entry;
        break;
      case Keeping::keptInMemory:
        if (holdInto(entry, pieces, bytes)) return entry;
        break;
      case Keeping::writtenInTurn:
        writeInTurn(entry, index, fileName, pieces);
        return entry;
    }
  }
  entry.outcome.result = FileResult::notWritten;
  return entry;
}

void FrameStore::writeInTurn(Entry& entry, std::int64_t index, const std::string& fileName,
                             std::span<const OutputFile::Piece> pieces) {
  if (!awaitTurn(index)) {
    entry.outcome.result = FileResult::notWritten;
    return;
  }
  if (auto* wait = namingWait.load()) wait(fileName);
  if (!writeUnderName(index, fileName, pieces, entry.outcome.error)) entry.outcome.result = FileResult::notWritten;
}

bool FrameStore::hasRoomAhead(std::int64_t index, std::size_t bytes) {
  if (!freeSpaceHeeded) return true;
  std::int64_t files = 1;
  {
    const std::lock_guard lock(mutex_);
    files += std::max<std::int64_t>(index - turn_, 0);
  }
  struct statvfs room {};
  // A folder that cannot be looked at is left to the real write to report.
  if (::statvfs(folder_.c_str(), &room) != 0) return true;
  // Counted in whole blocks, as each file takes them.
  const unsigned long long block = room.f_frsize > 0 ? room.f_frsize : 4096;
  const unsigned long long blocks = (bytes + block - 1) / block;
  return room.f_bavail / static_cast<unsigned long long>(files) >= blocks;
}

bool FrameStore::stageInto(Entry& entry, const std::string& fileName, std::span<const OutputFile::Piece> pieces,
                           std::size_t bytes) {
  StoreCharge charge = StoreCharge::staged(budget_, bytes);
  if (!charge) return false;
  auto file = std::make_unique<StagedFile>();
  // A refusal of any kind (a name in use, no room, no descriptor) leaves the file to be kept in
  // memory or written in its turn, where the real write says what is wrong.
  if (!file->stage(fileName, pieces, waits_)) return false;
  {
    const std::lock_guard lock(mutex_);
    // The destination filled meanwhile: this file must not hold room before its turn.
    if (writingAheadEnded_) return false;
  }
  entry.staged = std::move(file);
  entry.charge = std::move(charge);
  return true;
}

bool FrameStore::holdInto(Entry& entry, std::span<const OutputFile::Piece> pieces, std::size_t bytes) {
  StoreCharge charge = StoreCharge::held(budget_, bytes);
  if (!charge) return false;
  try {
    entry.held.reserve(bytes);
  } catch (const std::bad_alloc&) {
    // The process has less memory than its budget: the file is written in its turn instead.
    return false;
  }
  for (const OutputFile::Piece& piece : pieces) {
    const auto* data = static_cast<const std::uint8_t*>(piece.data);
    entry.held.insert(entry.held.end(), data, data + piece.size);
  }
  entry.charge = std::move(charge);
  return true;
}

void FrameStore::deliver(Entry entry, StagingCount* staging) noexcept {
  {
    const std::lock_guard lock(mutex_);
    Entry& slot = slotOf(entry.index);
    slot = std::move(entry);
    slot.present = true;
    if (staging != nullptr) staging->leaveHoldingLock();
  }
  changed_.notify_all();
}

bool FrameStore::awaitTurn(std::int64_t index) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this, index] { return stopping_ || turn_ >= index; });
  return !stopping_;
}

void FrameStore::openTurn(std::int64_t index) {
  {
    const std::lock_guard lock(mutex_);
    turn_ = index;
  }
  changed_.notify_all();
}

void FrameStore::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

std::optional<FrameStore::Outcome> FrameStore::take(std::int64_t index, const std::function<bool()>& stopRequested) {
  Entry entry;
  {
    std::unique_lock lock(mutex_);
    Entry& slot = slotOf(index);
    const auto here = [&slot, index] { return slot.present && slot.index == index; };
    // A lane stuck in its decoder must not keep the caller from a stop.
    while (!changed_.wait_for(lock, kStopLook, here)) {
      lock.unlock();
      const bool stop = stopRequested();
      lock.lock();
      if (stop) return std::nullopt;
    }
    entry = std::move(slot);
    slot = Entry{};
  }
  changed_.notify_all();
  if (namingFor(atTurn(entry)) == Naming::asHandedIn) return entry.outcome;
  return nameAside(index, std::move(entry), stopRequested);
}

FrameStore::Outcome FrameStore::nameAside(std::int64_t index, Entry entry,
                                          const std::function<bool()>& stopRequested) {
  if (!namer_.joinable()) return name(index, entry);
  HandOver naming{index, &entry, std::nullopt};
  std::unique_lock lock(namingMutex_);
  naming_ = &naming;
  namingChanged_.notify_all();
  // The file is seen through whatever the caller is told meanwhile: a stop asked for now is heard
  // again after this file.
  while (!namingChanged_.wait_for(lock, kStopLook, [&naming] { return naming.outcome.has_value(); })) {
    lock.unlock();
    stopRequested();
    lock.lock();
  }
  naming_ = nullptr;
  return *naming.outcome;
}

void FrameStore::nameWhatIsHandedOver() {
  std::unique_lock lock(namingMutex_);
  for (;;) {
    namingChanged_.wait(lock, [this] { return namerEnds_ || (naming_ != nullptr && !naming_->outcome); });
    if (namerEnds_) return;
    HandOver& naming = *naming_;
    lock.unlock();
    Outcome outcome = naming.entry->outcome;
    try {
      outcome = name(naming.index, *naming.entry);
    } catch (const std::exception&) {
      // Out of memory before the file had its name (a temporary name, a path): that file's
      // failure, not the end of the program.
      outcome.result = FileResult::notWritten;
      outcome.error = ENOMEM;
    }
    lock.lock();
    naming.outcome = outcome;
    namingChanged_.notify_all();
  }
}

FrameStore::Outcome FrameStore::name(std::int64_t index, Entry& entry) {
  Outcome outcome = entry.outcome;
  const std::string& fileName = outcome.fileName;
  if (auto* wait = namingWait.load()) wait(fileName);
  if (namingFor(atTurn(entry)) == Naming::renamed) {
    if (entry.staged->link(fileName, &outcome.error)) return outcome;
    const bool lost = !entry.staged->isStaged();
    TakeBack takeBack = TakeBack::unreadable;
    if (!lost) {
      try {
        takeBack = entry.staged->takeBack(entry.held) ? TakeBack::taken : TakeBack::unreadable;
      } catch (const std::bad_alloc&) {
        takeBack = TakeBack::noMemory;
      }
    }
    switch (afterRenameFailed(lost, takeBack)) {
      case AfterRename::fail:
        outcome.result = FileResult::notWritten;
        if (outcome.error == 0) outcome.error = EIO;
        return outcome;
      case AfterRename::renameAgainAfterTakingLaterBack:
        // No memory to write it through: later files give their room back instead, and the file
        // is linked once more, failing as the destination then says.
        unstageAfter(index);
        if (!entry.staged->link(fileName, &outcome.error)) outcome.result = FileResult::notWritten;
        return outcome;
      case AfterRename::write:
        break;
    }
    // No room for it, or no descriptor to name it: written through below.
    entry.staged.reset();
  }
  const OutputFile::Piece held{entry.held.data(), entry.held.size()};
  outcome.error = 0;
  if (!writeUnderName(index, fileName, {&held, 1}, outcome.error)) outcome.result = FileResult::notWritten;
  return outcome;
}

bool FrameStore::writeUnderName(std::int64_t index, const std::string& fileName,
                                std::span<const OutputFile::Piece> pieces, int& error) {
  FailedWrite failed;
  const auto patience = std::chrono::steady_clock::now() + kDescriptorPatience;
  for (;;) {
    OutputFile file(fileName);
    if (file.write(pieces) && file.commit()) {
      error = 0;
      return true;
    }
    error = file.error();
    failed.error = error;
    failed.patienceLeft = std::chrono::steady_clock::now() < patience;
    if (!readyForRetry(index, failed)) return false;
  }
}

bool FrameStore::readyForRetry(std::int64_t index, FailedWrite& failed) {
  for (;;) {
    switch (afterWriteFailed(failed)) {
      case AfterWrite::takeLaterBackAndRetry:
        failed.laterTakenBack = true;
        if (unstageAfter(index)) return true;
        // Nothing came back: asked once more, as a write that took nothing back.
        break;
      case AfterWrite::awaitDescriptorAndRetry:
        budget_.awaitGivenBack(kDescriptorWait);
        return true;
      case AfterWrite::fail:
        return false;
    }
  }
}

FileAtTurn FrameStore::atTurn(const Entry& entry) {
  return FileAtTurn{entry.outcome.picture, entry.outcome.result != FileResult::written, entry.keeping};
}

bool FrameStore::unstageAfter(std::int64_t index) {
  std::unique_lock lock(mutex_);
  writingAheadEnded_ = true;
  changed_.wait(lock, [this] { return staging_ == 0; });
  bool gaveBack = false;
  for (Entry& entry : ring_) {
    if (!entry.present || entry.index <= index || !entry.staged) continue;
    try {
      // Its bytes were counted in the budget when it was staged: memory for them is allowed.
      std::vector<std::uint8_t> bytes;
      if (!entry.staged->takeBack(bytes)) continue;
      entry.charge.becomeHeld();
      entry.held = std::move(bytes);
      entry.keeping = Keeping::keptInMemory;
    } catch (const std::bad_alloc&) {
      // The process has less memory than its budget. Kept on the destination, the file would
      // make an earlier one fail for want of room that is there: it fails itself, for want of
      // memory, and gives its room back.
      entry.outcome.result = FileResult::notWritten;
      entry.outcome.error = ENOMEM;
      entry.charge.release();
    }
    entry.staged.reset();
    gaveBack = true;
  }
  return gaveBack;
}
