/*
 * Chooses a decoder's threading from the resource limits of the process, queried anew on each
 * call.
 */
#include "avi/DecoderThreads.h"

#include <sys/resource.h>

namespace {

// Only the soft limit counts, and a failed query passes for no limit.
bool limited(int resource) {
  rlimit limit{};
  return ::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace

bool allocationsMayFail() { return limited(RLIMIT_AS) || limited(RLIMIT_DATA); }

void useOwnThreads(AVCodecContext& codec) {
  codec.thread_count = 0;
  codec.thread_type = allocationsMayFail() ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
}
