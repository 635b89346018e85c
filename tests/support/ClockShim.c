// A preload library that sets the wall clock of a process off by UPDATER_CLOCK_SHIFT seconds
// (negative: behind), so that a test can run the real program on a computer whose clock is
// wrong. Clocks that measure intervals are left alone.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

static long shift(void)
{
    const char* text = getenv("UPDATER_CLOCK_SHIFT");
    return text ? atol(text) : 0;
}

int clock_gettime(clockid_t clock, struct timespec* now)
{
    static int (*real)(clockid_t, struct timespec*);
    if (!real)
        real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
    const int result = real(clock, now);
    if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
        now->tv_sec += shift();
    return result;
}

int gettimeofday(struct timeval* restrict now, void* restrict zone)
{
    struct timespec reading;
    if (clock_gettime(CLOCK_REALTIME, &reading) != 0)
        return -1;
    now->tv_sec = reading.tv_sec;
    now->tv_usec = reading.tv_nsec / 1000;
    (void)zone;
    return 0;
}

time_t time(time_t* now)
{
    struct timespec reading;
    clock_gettime(CLOCK_REALTIME, &reading);
    if (now)
        *now = reading.tv_sec;
    return reading.tv_sec;
}
