#pragma once

// What the fuzz targets share: a private scratch folder for the files they read and write,
// silenced message boxes, and a check that stops the run with a message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

// Full name of `name` in this process's scratch folder (on tmpfs when there is one),
// created on first use and removed when the process ends.
std::string scratchFile(const std::string& name);

// Writes `size` bytes to the scratch file `name`, replacing it; returns its full name.
std::string writeScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// The whole content of a file; empty when it is missing or unreadable.
std::vector<std::uint8_t> readWholeFile(const std::string& path);

// True when a file of that name exists.
bool fileExists(const std::string& path);

// Number of file descriptors the process holds open.
int openDescriptorCount();

// Routes every message box to a handler that only counts it: a fuzz process has no window.
void silenceMessageBoxes();

// Prints `what` and aborts, which libFuzzer reports as a crash and saves the input.
[[noreturn]] void fail(const char* what);

}  // namespace fuzzsupport

// Stops the run when `condition` does not hold; unlike assert it is never compiled out.
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzzsupport::fail(__FILE__ ": check failed: " #condition))
