#pragma once

// Gets a run's files onto the destination in position order, whoever makes them.
//
// Producers (the lanes) hand in each position's file; what becomes of it is decided in FileFate.h
// and carried out here, on the producer's thread, the caller's and the naming thread. Where the
// process's budget allows, the file is written ahead on the destination: under no name where the
// file system takes unnamed files, under a temporary name where it does not (FAT, exFAT through
// FUSE). Where it cannot be (no descriptor or byte left, a write refused) the file is kept in
// memory; failing that, its producer waits for the position's turn and writes it under its name.
// The caller opens a position's turn only once it has told every earlier one and asked whether to
// stop, then takes the position and names its file. So files appear in order, none after a stop
// or a failure the caller has not shown, and the files told are the files that exist.
//
// A destination close to full is written one file at a time: a file goes ahead of its turn only
// while the destination has room for it and for each earlier file still to come, taken to be as
// large, so that a filling destination seldom has files to take back into memory.
//
// A full destination, or a process out of descriptors, is met as a run writing one file at a
// time meets it: before a file is given up, every later file written ahead gives its space and
// descriptor back (its bytes move into memory) and nothing more is written ahead, so
// a run ends at the same file every time.

#include "image/OutputFile.h"
#include "image/StagedFile.h"
#include "run/FileFate.h"
#include "run/FileResult.h"
#include "run/StoreBudget.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

class FrameStore {
 public:
  // How the file of one position ended.
  struct Outcome {
    bool picture = false;  // false when the decoder gave no usable picture
    // Written, or how making or writing the file failed.
    FileResult result = FileResult::written;
    int error = 0;  // the system's error number of a failed write, or 0
    // The file's name as its producer made it (the only time it is made); empty when there is
    // no picture.
    std::string fileName;
  };

  // A store for files in the folder of `anyFileName`, charging `budget`, with producers at most
  // `mostAhead` positions ahead of the caller.
  FrameStore(const std::string& anyFileName, StoreBudget& budget, std::int64_t mostAhead);
  ~FrameStore();
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;

  // What the store charges for files before their names; frames waiting to be made into files
  // are charged to it as well.
  StoreBudget& budget() const { return budget_; }

  // Producers, on any thread. Each position is handed in once, with or without a file.
  // Waits until `index` is few enough positions ahead of the caller; false when stopping.
  bool awaitRoom(std::int64_t index);
  // Hands in a position that has no file: no picture, or the file could not be made (named in
  // `outcome`).
  void handInWithoutFile(std::int64_t index, Outcome outcome) noexcept;
  // Hands in the file `pieces` of `index`, `bytes` long, named `fileName`; the pieces are read
  // during the call only. Waits for the position's turn when nothing else is left, and so when a file cannot be
  // kept for lack of memory. Never throws: a file that cannot be handled at all for lack of
  // memory is handed in as failed (ENOMEM).
  void handInFile(std::int64_t index, const std::string& fileName, std::span<const OutputFile::Piece> pieces,
                  std::size_t bytes) noexcept;

  // The caller, one thread. Every position before `index` has been told, and `index` is taken
  // next: its producer may write it under its name.
  void openTurn(std::int64_t index);
  // Waits for `index` (its turn open), names its file and says how it went; nullopt when
  // `stopRequested`, asked every few dozen milliseconds while it waits, says to stop.
  std::optional<Outcome> take(std::int64_t index, const std::function<bool()>& stopRequested);
  // Nothing more is named: producers waiting for room or a turn give up.
  void stop();

  // For tests: stores made while this is false write files ahead under temporary names, as on a
  // file system without unnamed files (as CINESTRIP_NO_UNNAMED_FILES=1 does for a whole process).
  static void allowUnnamedFiles(bool allowed);
  // For tests: stores made while this is false write no file ahead on the destination: each is
  // kept in memory until its turn, as when the budget's files have run out.
  static void allowWritingAhead(bool allowed);
  // For tests: while false, files go ahead of their turn whatever room the destination has left,
  // as when another program fills it meanwhile.
  static void heedFreeSpace(bool heeded);
  // For tests: `wait` (or nothing, when null) is called with each file's name just before the
  // file is named, on the thread that names it (the namer's, or a lane writing in its turn), as
  // a destination that takes its time would.
  static void slowNamingWith(void (*wait)(const std::string& fileName));

 private:
  struct Entry {
    bool present = false;
    std::int64_t index = -1;
    Outcome outcome;
    // Where the file waits for its turn (FileFate.h); a file written in its turn is named.
    Keeping keeping = Keeping::writtenInTurn;
    std::unique_ptr<StagedFile> staged;
    std::vector<std::uint8_t> held;
    StoreCharge charge;
  };

  // Counts a producer writing a file ahead, until its file is delivered or it gives up: a full
  // destination waits for those before it looks for files to move into memory.
  class StagingCount {
   public:
    explicit StagingCount(FrameStore& store);
    ~StagingCount() { leave(); }
    StagingCount(const StagingCount&) = delete;
    StagingCount& operator=(const StagingCount&) = delete;
    bool active() const { return active_; }
    // The producer no longer writes a file ahead.
    void leave();
    // leave(), by a caller that holds the store's lock.
    void leaveHoldingLock();

   private:
    FrameStore& store_;
    bool active_ = false;
  };

  // Keeps the file of `index` as FileFate.h decides, in the first way that takes it.
  Entry prepare(std::int64_t index, const std::string& fileName, std::span<const OutputFile::Piece> pieces,
                std::size_t bytes, StagingCount& staging);
  // Whether the destination has room for a file of `bytes` at `index` and for each earlier file
  // still to come, taken to be as large: only then may the file go ahead of its turn.
  bool hasRoomAhead(std::int64_t index, std::size_t bytes);
  // Writes the file ahead of its turn; false when it cannot.
  bool stageInto(Entry& entry, const std::string& fileName, std::span<const OutputFile::Piece> pieces,
                 std::size_t bytes);
  // Keeps the file in memory; false when the budget, or the process, has no room for it.
  bool holdInto(Entry& entry, std::span<const OutputFile::Piece> pieces, std::size_t bytes);
  // Puts a position's entry where the caller takes it, and ends the producer's count with it.
  void deliver(Entry entry, StagingCount* staging) noexcept;
  // A file handed to the namer's thread, and how its naming went once it has.
  struct HandOver {
    std::int64_t index;
    Entry* entry;
    std::optional<Outcome> outcome;
  };
  // Names the file of `entry` on the namer's thread, so that a slow destination never holds the
  // caller's thread (the window's): it keeps asking `stopRequested` until the file is named.
  Outcome nameAside(std::int64_t index, Entry entry, const std::function<bool()>& stopRequested);
  // Gives the file of `entry`, whose turn it is, its name: the unnamed file linked, or the bytes
  // in memory (or taken back from an unnamed file that could not be linked) written under it.
  Outcome name(std::int64_t index, Entry& entry);
  // The namer's thread: names each file handed over until the store ends.
  void nameWhatIsHandedOver();
  bool awaitTurn(std::int64_t index);
  // Waits for the turn of `index`, then writes its file under `fileName`.
  void writeInTurn(Entry& entry, std::int64_t index, const std::string& fileName,
                   std::span<const OutputFile::Piece> pieces);
  // What the naming of `entry` depends on.
  static FileAtTurn atTurn(const Entry& entry);
  // Does what FileFate.h says after the write `failed` (taking later files back, waiting for a
  // descriptor); true when the write is to be tried again.
  bool readyForRetry(std::int64_t index, FailedWrite& failed);
  // Writes the file of `index`, whose turn it is, under `fileName`; false with `error` set.
  bool writeUnderName(std::int64_t index, const std::string& fileName, std::span<const OutputFile::Piece> pieces,
                      int& error);
  // Moves every later file written ahead into memory and stages nothing more; true when
  // that gave anything back.
  bool unstageAfter(std::int64_t index);
  Entry& slotOf(std::int64_t index) { return ring_[static_cast<std::size_t>(index) % ring_.size()]; }

  StoreBudget& budget_;
  const bool writesAhead_;
  const StagedFile::Waits waits_;
  const std::string folder_;
  const std::int64_t mostAhead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> ring_;
  // The position whose turn is open: every earlier one has been told.
  std::int64_t turn_ = -1;
  int staging_ = 0;
  // After a full destination or a lack of descriptors: nothing more is written ahead.
  bool writingAheadEnded_ = false;
  bool stopping_ = false;
  std::mutex namingMutex_;
  std::condition_variable namingChanged_;
  HandOver* naming_ = nullptr;
  bool namerEnds_ = false;
  // Started last, ended first: it uses everything above.
  std::thread namer_;
};
