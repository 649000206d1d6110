#pragma once

// What becomes of each image file of a run, decided in one place with no thread in it: the
// store, its naming thread and the lanes ask, and carry the answer out.
//
// Handed in, a file is refused (its name is held by something other than a file), written ahead
// (under no name, or a temporary one), kept in memory, or written under its name in its turn: the
// first of these open to it, and the next whenever one cannot take it. In its turn a file written
// ahead is renamed, or, when that fails, taken back into memory and written; a file in memory is
// written. A write that fails for want of room or descriptors first has every later file written
// ahead taken back into memory, then waits for a descriptor while its patience lasts.

#include <optional>

// Where a file waits for its turn.
enum class Keeping { refused, writtenAhead, keptInMemory, writtenInTurn };

// What is known of a file as it is handed in.
struct HandedInFile {
  bool nameRefused = false;   // its name is held by a folder, a pipe, a link
  bool aheadAllowed = false;  // the store writes ahead, and has not stopped doing so
  bool roomAhead = false;     // the destination has room for it and for every earlier file to come
};

// The first way of keeping `file` open to it; after `failed`, the way tried last that could not
// take it, the next one. Nullopt when none is left: the file has failed.
std::optional<Keeping> keepingFor(const HandedInFile& file, std::optional<Keeping> failed = std::nullopt);

// What is done in a file's turn.
enum class Naming { asHandedIn, renamed, written };

// What is known of a file when its turn comes.
struct FileAtTurn {
  bool picture = false;  // the decoder gave a usable picture
  bool failed = false;   // making or keeping the file failed already
  Keeping keeping = Keeping::writtenInTurn;
};

// asHandedIn for a file with nothing left to do (no picture, failed, written in its turn);
// renamed for one written ahead; written for one kept in memory.
Naming namingFor(const FileAtTurn& file);

// Taking back a file written ahead whose rename failed.
enum class TakeBack { taken, unreadable, noMemory };
// What follows a failed rename.
enum class AfterRename { write, fail, renameAgainAfterTakingLaterBack };

// After a rename failed: a file lost at its close has failed; one taken back into memory is
// written; one that cannot be read back has failed; one with no memory to come back into is
// renamed once more after every later file written ahead has given its room back.
AfterRename afterRenameFailed(bool lostAtClose, TakeBack takeBack);

// What is known of a write under the name that failed.
struct FailedWrite {
  int error = 0;                  // the system's error number
  bool laterTakenBack = false;    // every later file written ahead was already asked to come back
  bool patienceLeft = false;      // time is left to wait for a descriptor
};
enum class AfterWrite { takeLaterBackAndRetry, awaitDescriptorAndRetry, fail };

// After a write under the name failed: for want of room or of descriptors, every later file
// written ahead is taken back once; then a want of descriptors waits for one given back while
// patience lasts; anything else fails the file.
AfterWrite afterWriteFailed(const FailedWrite& write);

// Whether `error` says the destination has no room left.
bool outOfSpace(int error);
// Whether `error` says the process, or the system, has no descriptor left.
bool outOfDescriptors(int error);
