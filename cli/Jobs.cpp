/*
 * Shares out indexes among worker threads through one atomic counter: each worker checks for a
 * stop, takes the next index and calls work, until the indexes run out.
 */
#include "cli/Jobs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

void runAtOnce(std::size_t count, int jobs, const std::function<void(std::size_t)>& work,
               const std::function<bool()>& stopRequested) {
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (;;) {
      if (stopRequested()) return;
      const std::size_t i = next++;
      if (i >= count) return;
      work(i);
    }
  };
  const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), count);
  if (threads <= 1) {
    worker();
    return;
  }
  // Destroying the pool joins its threads, which makes the function wait for the calls under way.
  std::vector<std::jthread> pool;
  try {
    pool.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
  } catch (const std::exception&) {
    // Fewer threads than asked for: those started take every file, or this one alone does.
    if (pool.empty()) worker();
  }
}
