/*
 * Replaces the global operator new and delete of the whole program, so that allocations of a
 * chosen size can fail on demand. Each form of new goes through allocate, which compares the
 * request with two atomic sizes set by the testsupport functions, one used up by its first match
 * and one that stays until changed. Blocks come from malloc, so each delete has to hand them to
 * free.
 */
#include "tests/run/FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

std::atomic<std::size_t> armedSize{0};
std::atomic<std::size_t> failingSize{0};
std::atomic<int> failed{0};
const std::thread::id mainThread = std::this_thread::get_id();

void* allocate(std::size_t size) {
  std::size_t armed = size;
  // Zero means that nothing is armed, so a request for zero bytes must never match. The exchange
  // clears the size as it matches, so of two workers asking at once just one fails.
  if (size != 0 && std::this_thread::get_id() != mainThread &&
      (armedSize.compare_exchange_strong(armed, 0) || failingSize.load() == size)) {
    ++failed;
    throw std::bad_alloc();
  }
  // malloc may answer null for zero bytes, which would look like running out of memory, so one
  // byte is asked for.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

namespace testsupport {

void failNextWorkerAllocationOf(std::size_t size) { armedSize = size; }
bool workerAllocationArmed() { return armedSize.load() != 0; }
int failEveryWorkerAllocationOf(std::size_t size) {
  failingSize = size;
  return failed.exchange(0);
}

}  // namespace testsupport

// Every plain form, so that whatever one allocates the matching one frees.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
