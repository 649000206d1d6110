#include "cli/StopSignals.h"

#include <atomic>
#include <csignal>

#include <unistd.h>

namespace {

std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");

void noteSignal(int signal) {
  int none = 0;
  if (caughtSignal.compare_exchange_strong(none, signal)) return;
  // A second one: a write that hangs (a share gone away) must not keep the command. Files under
  // no name vanish with the process.
  ::_exit(128 + signal);
}

}  // namespace

void catchStopSignals() {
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
