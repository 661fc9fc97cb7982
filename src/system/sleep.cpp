#include "system/sleep.h"

#include <cerrno>
#include <ctime>

void Sleep(unsigned milliseconds) {
  // An absolute end on the monotonic clock: a sleep that a signal cuts short
  // resumes towards the same end, however many signals come.
  constexpr long kNanosecondsPerSecond = 1'000'000'000;
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  end.tv_sec += static_cast<time_t>(milliseconds / 1000);
  end.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000;
  if (end.tv_nsec >= kNanosecondsPerSecond) {
    end.tv_sec += 1;
    end.tv_nsec -= kNanosecondsPerSecond;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) == EINTR) {
  }
}
