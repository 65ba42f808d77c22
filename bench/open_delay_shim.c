/* For measuring only: a preloaded library (LD_PRELOAD) that makes every
 * open of a file whose path holds VK_OPEN_MATCH (default "/Image/") wait
 * VK_OPEN_DELAY_US microseconds first (default 1000: a network share or a
 * slow disk), counts those opens, and at the process's exit writes
 * "opens <count>" to standard error. A path under /proc/self/fd is taken
 * for the file it names. Opens made inside the C library (fopen's own)
 * are caught at fopen. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static atomic_long g_opens;

static const char* Match(void)
{
    const char* m = getenv("VK_OPEN_MATCH");
    return m && *m ? m : "/Image/";
}

static void Delay(const char* path)
{
    char target[4096];
    if (!path) {
        return;
    }
    if (strncmp(path, "/proc/self/fd/", 14) == 0) {
        const ssize_t n = readlink(path, target, sizeof target - 1);
        if (n <= 0) {
            return;
        }
        target[n] = '\0';
        path = target;
    }
    if (!strstr(path, Match())) {
        return;
    }
    atomic_fetch_add(&g_opens, 1);
    const char* d = getenv("VK_OPEN_DELAY_US");
    const long us = d ? atol(d) : 1000;
    if (us > 0) {
        struct timespec t = {us / 1000000, (us % 1000000) * 1000};
        nanosleep(&t, NULL);
    }
}

__attribute__((destructor)) static void Report(void)
{
    fprintf(stderr, "opens %ld\n", (long)atomic_load(&g_opens));
}

#define NEXT(name, type) ((type)dlsym(RTLD_NEXT, name))

static mode_t ModeOf(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeOf(flags, ap);
    va_end(ap);
    Delay(path);
    return NEXT("open", int (*)(const char*, int, ...))(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeOf(flags, ap);
    va_end(ap);
    Delay(path);
    return NEXT("open64", int (*)(const char*, int, ...))(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeOf(flags, ap);
    va_end(ap);
    Delay(path);
    return NEXT("openat", int (*)(int, const char*, int, ...))(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeOf(flags, ap);
    va_end(ap);
    Delay(path);
    return NEXT("openat64", int (*)(int, const char*, int, ...))(dir, path, flags, mode);
}

FILE* fopen(const char* path, const char* mode)
{
    Delay(path);
    return NEXT("fopen", FILE* (*)(const char*, const char*))(path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    Delay(path);
    return NEXT("fopen64", FILE* (*)(const char*, const char*))(path, mode);
}
