#pragma once

#include <ctime>
#include <sys/resource.h>

// CPU time of the calling thread and of the finished child processes, in
// seconds.
inline double ThreadCpu()
{
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Minor page faults of the process so far (first touches of new memory).
inline long MinorFaults()
{
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_minflt;
}

inline double ChildrenCpu()
{
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}
