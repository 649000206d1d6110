#include "cli/StopSignals.h"

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <semaphore.h>
#include <unistd.h>

namespace {

// How long the command may take to end after a first stop signal: the file under way is
// normally written by then; a write or a decoder that hangs is not waited for longer.
constexpr std::chrono::seconds kGraceAfterStop{2};

std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");
// Posted by the first signal (sem_post may be called from a handler); a waiting thread ends the
// command once the grace is over.
sem_t stopSeen;

// Files to remove when a signal ends the command, each in a slot of its own that the handler
// reads once the slot is marked taken.
constexpr std::size_t kMostRemoved = 16;
struct RemovedName {
  std::atomic<bool> taken{false};
  char path[PATH_MAX] = {};
};
std::array<RemovedName, kMostRemoved> toRemove;
std::mutex slotsChanging;

// Only async-signal-safe calls: it runs in a handler.
[[noreturn]] void endNow(int status) {
  for (RemovedName& name : toRemove) {
    if (name.taken.load()) ::unlink(name.path);
  }
  ::_exit(status);
}

void noteSignal(int signal) {
  int none = 0;
  if (caughtSignal.compare_exchange_strong(none, signal)) {
    ::sem_post(&stopSeen);
    return;
  }
  // A second one ends the command at once. Every image is whole or absent: a file under way has
  // no name yet, or only a temporary one that the next run over these names removes.
  endNow(128 + signal);
}

void endAfterGrace() {
  while (::sem_wait(&stopSeen) != 0) {
  }
  std::this_thread::sleep_for(kGraceAfterStop);
  endNow(128 + caughtSignal.load());
}

}  // namespace

void catchStopSignals() {
  ::sem_init(&stopSeen, 0, 0);
  try {
    std::thread(endAfterGrace).detach();
  } catch (const std::system_error&) {
    // Without the thread a stop still ends the command after the file under way.
  }
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  // Reads and writes under way go on; the run looks at the flag between frames.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  // A reader of standard error that went away must not end the command in the middle of a file.
  std::signal(SIGPIPE, SIG_IGN);
}

int stopSignal() { return caughtSignal.load(); }

void removeWhenStopped(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  const std::lock_guard<std::mutex> lock(slotsChanging);
  for (RemovedName& name : toRemove) {
    if (name.taken.load()) continue;
    std::memcpy(name.path, path.c_str(), path.size() + 1);
    name.taken.store(true);
    return;
  }
}

void keepWhenStopped(const std::string& path) {
  const std::lock_guard<std::mutex> lock(slotsChanging);
  for (RemovedName& name : toRemove) {
    if (name.taken.load() && path == name.path) name.taken.store(false);
  }
}
