#pragma once

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

// Wall and thread CPU time of one timed piece of a benchmark, in nanoseconds.
struct TSpan
{
  qint64 Wall = 0, Cpu = 0;
  TSpan &operator+=(const TSpan &o)
  {
    Wall += o.Wall;
    Cpu += o.Cpu;
    return *this;
  }
};

// CPU time of the calling thread, or with CLOCK_PROCESS_CPUTIME_ID of all
// the threads of the process.
inline qint64 CpuNow(clockid_t clock = CLOCK_THREAD_CPUTIME_ID)
{
  timespec ts;
  clock_gettime(clock, &ts);
  return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class TStopwatch
{
public:
  explicit TStopwatch(clockid_t clock = CLOCK_THREAD_CPUTIME_ID) : FClock(clock) {}
  void Start()
  {
    FWall.start();
    FCpu = CpuNow(FClock);
  }
  TSpan Stop() const { return {FWall.nsecsElapsed(), CpuNow(FClock) - FCpu}; }

private:
  clockid_t FClock;
  QElapsedTimer FWall;
  qint64 FCpu = 0;
};

// The middle of a benchmark's rounds, which one disturbed round does not move.
inline double Median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A benchmark that cannot set itself up ends with a line saying why.
[[noreturn]] inline void Fail(const char *what, const QString &detail = {})
{
  std::fprintf(stderr, "%s %s\n", what, detail.toUtf8().constData());
  std::exit(1);
}
