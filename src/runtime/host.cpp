/*
 * Blocks the calling thread until the steady clock reaches the given time.
 */
#include "runtime/host.h"

#include <thread>

namespace runtime {

void Host::sleepUntil(Runtime& rt, std::chrono::steady_clock::time_point until) {
  (void)rt;
  std::this_thread::sleep_until(until);
}

}  // namespace runtime
