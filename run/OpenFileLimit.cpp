#include "run/OpenFileLimit.h"

#include <algorithm>

#include <sys/resource.h>

namespace {

// Open files the process asks for.
constexpr rlim_t kWantedOpenFiles = 8192;

}  // namespace

void raiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur >= kWantedOpenFiles || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = std::min(kWantedOpenFiles, limit.rlim_max);
  // Refused, the process keeps the limit it has and its budget holds fewer files.
  ::setrlimit(RLIMIT_NOFILE, &limit);
}
