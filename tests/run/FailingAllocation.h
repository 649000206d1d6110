#pragma once

// Makes one allocation of a chosen size fail on a thread other than the test's own, to show what
// a run does when a worker runs out of memory.

#include <cstddef>

namespace testsupport {

// The next allocation of exactly `size` bytes made off the main thread throws std::bad_alloc.
void failNextWorkerAllocationOf(std::size_t size);
// True while that allocation has not happened yet.
bool workerAllocationArmed();
// Every allocation of exactly `size` bytes made off the main thread throws, until this is called
// again with 0; how many did.
int failEveryWorkerAllocationOf(std::size_t size);

}  // namespace testsupport
