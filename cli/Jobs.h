#pragma once

// Several files at once.

#include <cstddef>
#include <functional>

// Calls work(i) once for each i from 0 to count - 1, up to `jobs` calls at once, each on a thread
// of its own (on the calling thread when `jobs` is 1), in the order of i as far as they start.
// No call starts once `stopRequested` says so; returns when every call started has returned.
// Where fewer threads can be started, fewer calls run at once. `work` must not throw.
void runAtOnce(std::size_t count, int jobs, const std::function<void(std::size_t)>& work,
               const std::function<bool()>& stopRequested);
