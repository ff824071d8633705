#pragma once
// The CPU time the calling thread has used so far, for telling a thread's own
// work apart from its waiting for a processor on a loaded machine.

#include <QtGlobal>

#include <ctime>

inline qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}
