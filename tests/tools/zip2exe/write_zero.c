/* Preloaded into zip2exe.exe by test_zip2exe.py: write() into a file whose name holds
 * ".exe." (the program being made, under its temporary name) returns 0, as a device
 * that takes nothing does; every other write goes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

ssize_t write(int fd, const void *buf, size_t count)
{
    static ssize_t (*real)(int, const void *, size_t);
    if (real == NULL)
        real = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0) {
        target[n] = '\0';
        if (strstr(target, ".exe.") != NULL)
            return 0;
    }
    return real(fd, buf, count);
}
