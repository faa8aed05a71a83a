// SPDX-License-Identifier: MIT
// The floor of bench_watch: a bare inotify loop that writes each name closed after writing, or
// moved in, to its output as it comes, one write a name, and ends after COUNT names.
//
//   bench_watch_floor FOLDER COUNT
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    const int fd = inotify_init1(IN_CLOEXEC);
    if (argc != 3 || fd < 0 || inotify_add_watch(fd, argv[1], IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
        return 3;
    // The first line on stderr: it watches from now on.
    fputs("floor: watching\n", stderr);
    long left = atol(argv[2]);
    _Alignas(struct inotify_event) char events[64 * 1024];
    char line[NAME_MAX + 2];
    while (left > 0) {
        const ssize_t got = read(fd, events, sizeof events);
        if (got <= 0)
            return 3;
        for (ssize_t at = 0; at < got && left > 0;) {
            const struct inotify_event *e = (const struct inotify_event *)(events + at);
            at += (ssize_t)(sizeof *e + e->len);
            if (e->len == 0)
                continue;
            const size_t length = strlen(e->name);
            memcpy(line, e->name, length);
            line[length] = '\n';
            if (write(1, line, length + 1) != (ssize_t)(length + 1))
                return 4;
            --left;
        }
    }
    return 0;
}
