#pragma once

// Ctrl-C (SIGINT), SIGTERM and SIGHUP ask the command to stop after the files being written.

#include <string>

// From now on SIGINT, SIGTERM and SIGHUP only note that a stop was asked for, and SIGPIPE is
// ignored; a second of them ends the command at once, with 128 + the signal's number.
void catchStopSignals();
// The signal that asked for a stop, or 0 while none has.
int stopSignal();

// A file the command removes however a stop signal ends it (a temporary copy of its input), until
// keepWhenStopped() is called with the same path. At most a few are kept; more are not removed.
void removeWhenStopped(const std::string& path);
void keepWhenStopped(const std::string& path);
