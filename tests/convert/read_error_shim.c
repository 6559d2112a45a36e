// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into a test: read() of the file named by KESTROVA_FAIL_READS_OF fails with EIO once
// the file's offset reaches KESTROVA_FAIL_READS_AFTER bytes, as a failing disk does.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int FailsNow(int fd) {
    const char* name = getenv("KESTROVA_FAIL_READS_OF");
    const char* after = getenv("KESTROVA_FAIL_READS_AFTER");
    if (!name || !after) {
        return 0;
    }
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) {
        return 0;
    }
    target[length] = '\0';
    return strcmp(target, name) == 0 && lseek(fd, 0, SEEK_CUR) >= atoll(after);
}

ssize_t read(int fd, void* buffer, size_t size) {
    static ssize_t (*real)(int, void*, size_t);
    if (!real) {
        void* next = dlsym(RTLD_NEXT, "read");
        memcpy(&real, &next, sizeof real);
    }
    if (FailsNow(fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buffer, size);
}
