// SPDX-License-Identifier: MIT
// The floor of bench_check cli: the reads of morvent-scan --check on each frame (check_floor.h)
// over shot.00001.exr to shot.COUNT.exr, from as many threads as the check starts for as many
// frames on local, cached files (one for each 4 frames, 32 at most; on one CPU none but the
// first, as the check judges quick frames itself there), each taking the next frame still
// untaken; or from THREADS threads (1: one frame after another, as a plain serial loop reads
// them).
//
//   bench_check_floor FOLDER COUNT [THREADS]
//
// Prints how many frames are not sound, and exits 1 when any is not.
#define _GNU_SOURCE
#include "check_floor.h"

#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>

static int folderFd;
static long count;
static atomic_long next;
static atomic_long bad;

static void *checkSome(void *unused)
{
    (void)unused;
    char name[] = "shot.00000.exr";
    for (long n = atomic_fetch_add(&next, 1); n < count; n = atomic_fetch_add(&next, 1)) {
        long digits = n + 1;
        for (int at = 9; at >= 5; --at, digits /= 10)
            name[at] = (char)('0' + digits % 10);
        if (check_floor_open_frame(folderFd, name))
            atomic_fetch_add(&bad, 1);
    }
    return NULL;
}

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    folderFd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    count = atol(argv[2]);
    if (folderFd < 0 || count <= 0 || count > 99999)
        return 2;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int oneCpu = sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) == 1;
    long threads = argc == 4 ? atol(argv[3]) : oneCpu ? 1 : count / 4;
    threads = threads < 1 ? 1 : threads > 32 ? 32 : threads;
    pthread_t pool[32];
    for (long t = 1; t < threads; ++t) {
        if (pthread_create(&pool[t], NULL, checkSome, NULL) != 0)
            return 2;
    }
    checkSome(NULL);
    for (long t = 1; t < threads; ++t)
        pthread_join(pool[t], NULL);
    printf("%ld\n", atomic_load(&bad));
    return atomic_load(&bad) == 0 ? 0 : 1;
}
