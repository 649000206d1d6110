/*
 * Decides what becomes of a file when it is handed in, at its turn, and after a rename or write
 * has failed. The functions keep no state and touch no file: they turn the facts passed in into an
 * answer for the caller to carry out. A caller whose keeping failed passes it back to keepingFor
 * to learn the next one to try.
 */
#include "run/FileFate.h"

#include <cerrno>

std::optional<Keeping> keepingFor(const HandedInFile& file, std::optional<Keeping> failed) {
  if (file.nameRefused) return failed ? std::nullopt : std::optional(Keeping::refused);
  if (!failed) {
    if (file.aheadAllowed && file.roomAhead) return Keeping::writtenAhead;
    // Being unable to write ahead counts as having tried it: with room but no permission the
    // switch gives keptInMemory, without room writtenInTurn.
    failed = Keeping::writtenAhead;
  }
  switch (*failed) {
    case Keeping::writtenAhead:
      // Kept in memory only while the destination has room for it ahead: else every earlier
      // file would have to come before it anyway.
      if (file.roomAhead) return Keeping::keptInMemory;
      return Keeping::writtenInTurn;
    case Keeping::keptInMemory:
      return Keeping::writtenInTurn;
    case Keeping::refused:
    case Keeping::writtenInTurn:
      break;
  }
  return std::nullopt;
}

Naming namingFor(const FileAtTurn& file) {
  if (!file.picture || file.failed) return Naming::asHandedIn;
  switch (file.keeping) {
    case Keeping::writtenAhead:
      return Naming::renamed;
    case Keeping::keptInMemory:
      return Naming::written;
    case Keeping::refused:
    case Keeping::writtenInTurn:
      break;
  }
  return Naming::asHandedIn;
}

AfterRename afterRenameFailed(bool lostAtClose, TakeBack takeBack) {
  // Named and lost at the close: the bytes went with it.
  if (lostAtClose) return AfterRename::fail;
  switch (takeBack) {
    case TakeBack::taken:
      return AfterRename::write;
    case TakeBack::noMemory:
      return AfterRename::renameAgainAfterTakingLaterBack;
    case TakeBack::unreadable:
      break;
  }
  return AfterRename::fail;
}

AfterWrite afterWriteFailed(const FailedWrite& write) {
  const bool space = outOfSpace(write.error);
  const bool descriptors = outOfDescriptors(write.error);
  // laterTakenBack limits this to one retry: a second ENOSPC then fails, while a second EMFILE may
  // still wait as long as patienceLeft holds.
  if ((space || descriptors) && !write.laterTakenBack) return AfterWrite::takeLaterBackAndRetry;
  if (descriptors && write.patienceLeft) return AfterWrite::awaitDescriptorAndRetry;
  return AfterWrite::fail;
}

bool outOfSpace(int error) { return error == ENOSPC || error == EDQUOT; }

bool outOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }
