#pragma once

// Telling a failure that belongs to one file from one that every later file of a run shares.

#include <string>

// True when a file that could not be written for the system error `error` shows that the
// destination itself has stopped taking files: no space or quota left, a read-only file system,
// the folder gone, or the folder no longer writable. False for a failure of `fileName` alone,
// such as a folder of that name in the way, and for an error of 0.
bool failureWillRepeat(int error, const std::string& fileName);
