#pragma once

// The command as a whole: its files looked at, then run, and the exit status.

#include "cli/Options.h"

// Runs every file of `options`, messages and progress on standard error, and returns the exit
// status (FileOutcome.h). A name clash between two files stops it before anything is written.
int runCommand(const Options& options);
