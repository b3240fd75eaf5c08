/* Steps the wall clock at every read, for tests of code that must not measure with it: each
 * clock_gettime(CLOCK_REALTIME) returns the true time plus AH_CLOCK_STEP seconds times the number
 * of such reads before it. Loaded with LD_PRELOAD; every other clock passes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

int clock_gettime(clockid_t clock, struct timespec* tp) {
    static int (*real)(clockid_t, struct timespec*);
    static long reads;
    if (real == NULL) {
        real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
    }
    const int result = real(clock, tp);
    const char* step = getenv("AH_CLOCK_STEP");
    if (result == 0 && clock == CLOCK_REALTIME && step != NULL) {
        tp->tv_sec += atol(step) * reads++;
    }
    return result;
}
