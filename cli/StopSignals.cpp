#include "cli/StopSignals.h"

#include <atomic>
#include <chrono>
#include <csignal>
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

void noteSignal(int signal) {
  int none = 0;
  if (caughtSignal.compare_exchange_strong(none, signal)) {
    ::sem_post(&stopSeen);
    return;
  }
  // A second one ends the command at once. Every image is whole or absent: a file under way has
  // no name yet, or only a temporary one that the next run over these names removes.
  ::_exit(128 + signal);
}

void endAfterGrace() {
  while (::sem_wait(&stopSeen) != 0) {
  }
  std::this_thread::sleep_for(kGraceAfterStop);
  ::_exit(128 + caughtSignal.load());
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
