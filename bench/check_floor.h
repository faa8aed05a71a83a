// SPDX-License-Identifier: MIT
#pragma once

// The least a quick check of an OpenEXR frame must read, in plain C calls, shared by the floor
// program (check_floor.c) and bench_check's own loop: the same reads, of the same sizes at the
// same offsets, as morvent-scan --check makes on a single-part scan-line frame whose header
// fits in its first 4 KiB:
//
//   pread 4096 at 0             the head: the magic, the header walked to its end, the table
//   pread 8 at the last chunk   that chunk's leader: its line and its packed size
//   pread 32 before that end    the glance that tells its data does not end in zeros
//
// No size is asked: where the last chunk ends tells it, and a short read tells a file cut.
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

static inline uint32_t check_floor_le32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static inline uint64_t check_floor_le64(const unsigned char *p)
{
    return (uint64_t)check_floor_le32(p) | (uint64_t)check_floor_le32(p + 4) << 32;
}

// Past the NUL of the name at `at`, or -1 when the head holds no NUL after it.
static inline long check_floor_skip_name(const unsigned char *head, long length, long at)
{
    const void *nul = at < length ? memchr(head + at, 0, (size_t)(length - at)) : NULL;
    return nul ? (const unsigned char *)nul - head + 1 : -1;
}

// 0 when the frame in the open descriptor is sound, 1 when it is not.
static inline int check_floor_frame(int fd)
{
    unsigned char head[4096];
    const long length = (long)pread(fd, head, sizeof head, 0);
    if (length < 8 || check_floor_le32(head) != 20000630)
        return 1;
    // The attributes: a name, a type, a size and the value, until an empty name.
    long at = 8;
    for (;;) {
        if (at >= length)
            return 1;
        if (head[at] == 0) {
            ++at;
            break;
        }
        at = check_floor_skip_name(head, length, at);
        at = at < 0 ? -1 : check_floor_skip_name(head, length, at);
        if (at < 0 || at + 4 > length)
            return 1;
        at += 4 + (long)check_floor_le32(head + at);
    }
    // The offset table ends where its first chunk begins; the chunk that lies last is its
    // largest offset.
    if (at + 8 > length)
        return 1;
    const uint64_t tableEnd = check_floor_le64(head + at);
    if (tableEnd <= (uint64_t)at || tableEnd > (uint64_t)length)
        return 1;
    uint64_t last = 0;
    for (long entry = at; entry < (long)tableEnd; entry += 8) {
        const uint64_t offset = check_floor_le64(head + entry);
        last = offset > last ? offset : last;
    }
    unsigned char leader[8];
    if (pread(fd, leader, sizeof leader, (off_t)last) != (ssize_t)sizeof leader)
        return 1;
    const uint32_t packed = check_floor_le32(leader + 4);
    const uint64_t end = last + sizeof leader + packed;
    unsigned char glance[32];
    if (packed < sizeof glance ||
        pread(fd, glance, sizeof glance, (off_t)(end - sizeof glance)) != (ssize_t)sizeof glance)
        return 1;
    // A packed stream ends in a few zero bytes at most.
    for (size_t i = sizeof glance / 2; i < sizeof glance; ++i) {
        if (glance[i] != 0)
            return 0;
    }
    return 1;
}

// Opens the frame beside the folder held open, as the check does, checks it and closes it.
static inline int check_floor_open_frame(int folderFd, const char *name)
{
    const int fd = openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 1;
    const int bad = check_floor_frame(fd);
    close(fd);
    return bad;
}
