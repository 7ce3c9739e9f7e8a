/* SPDX-FileCopyrightText: 2026 Tarnwick contributors
 * SPDX-License-Identifier: GPL-3.0-or-later */

#include "BlockedList.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* A host name is at most 253 bytes; one trailing dot and a carriage return are tolerated. */
#define LINE_MAX_BYTES 256
/* Small: this runs on the stack of whatever thread resolves a name. */
#define CHUNK_BYTES 4096

static unsigned char lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c | 0x20) : c;
}

static int same_ignoring_case(const char *a, const char *b, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (lower((unsigned char)a[i]) != lower((unsigned char)b[i]))
            return 0;
    }
    return 1;
}

/* One line of the list against the name: blanks around it, a trailing dot and comments
 * ('#' first) are allowed, as a person editing the file by hand would write them. */
static int line_covers(const char *line, size_t length, const char *name, size_t name_length)
{
    while (length > 0 && (line[0] == ' ' || line[0] == '\t')) {
        ++line;
        --length;
    }
    while (length > 0 &&
           (line[length - 1] == ' ' || line[length - 1] == '\t' || line[length - 1] == '\r'))
        --length;
    if (length > 0 && line[length - 1] == '.')
        --length;
    if (length == 0 || line[0] == '#' || line[0] == '.' || length > name_length)
        return 0;
    const char *tail = name + (name_length - length);
    if (length < name_length && tail[-1] != '.')
        return 0;
    return same_ignoring_case(tail, line, length);
}

/* A file anyone but root could have written says nothing about what root blocked. */
static int trusted(int fd, int directory)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return 0;
    const int right_type = directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
    if (!right_type || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        errno = EPERM;
        return 0;
    }
    if (!directory && st.st_size > TARNWICK_LIST_MAX_BYTES) {
        errno = EFBIG;
        return 0;
    }
    return 1;
}

/* The list's folder as well as the file: whoever may write the folder may swap the file. */
static int open_list(void)
{
    const char *path = TARNWICK_BLOCKED_DOMAINS_PATH;
    const char *slash = path;
    for (const char *c = path; *c != '\0'; ++c) {
        if (*c == '/')
            slash = c;
    }
    char folder[LINE_MAX_BYTES];
    const size_t folder_length = (size_t)(slash - path);
    if (folder_length == 0 || folder_length >= sizeof folder) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (size_t i = 0; i < folder_length; ++i)
        folder[i] = path[i];
    folder[folder_length] = '\0';

    const int directory = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0)
        return -1;
    if (!trusted(directory, 1)) {
        const int saved = errno;
        close(directory);
        errno = saved;
        return -1;
    }
    /* O_NONBLOCK: a FIFO in its place must not hang the lookup before it is refused. */
    const int fd =
        openat(directory, slash + 1, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    const int saved = errno;
    close(directory);
    errno = saved;
    if (fd < 0)
        return -1;
    if (!trusted(fd, 0)) {
        const int refused = errno;
        close(fd);
        errno = refused;
        return -1;
    }
    return fd;
}

/* The line being read, which a chunk may cut. */
struct line
{
    char text[LINE_MAX_BYTES];
    size_t length;
};

/* False when the line grows longer than any host name's: not the helper's file. */
static int gather(struct line *line, const char *bytes, size_t count)
{
    if (count > sizeof line->text - line->length)
        return 0;
    memcpy(line->text + line->length, bytes, count);
    line->length += count;
    return 1;
}

enum tarnwick_list_answer tarnwick_list_covers(const char *name, size_t name_length)
{
    const int fd = open_list();
    if (fd < 0)
        return TARNWICK_LIST_UNREADABLE;

    char chunk[CHUNK_BYTES];
    struct line line;
    line.length = 0;
    long total = 0;
    enum tarnwick_list_answer answer = TARNWICK_LIST_NOT_UNDER_A_SITE;
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            answer = TARNWICK_LIST_UNREADABLE;
            break;
        }
        total += got;
        if (total > TARNWICK_LIST_MAX_BYTES) {
            errno = EFBIG;
            answer = TARNWICK_LIST_UNREADABLE;
            break;
        }
        if (got == 0) {
            /* The last line may lack its line break. */
            if (line_covers(line.text, line.length, name, name_length))
                answer = TARNWICK_LIST_UNDER_A_SITE;
            break;
        }
        const char *start = chunk;
        const char *const end = chunk + got;
        while (answer == TARNWICK_LIST_NOT_UNDER_A_SITE && start < end) {
            const char *newline = memchr(start, '\n', (size_t)(end - start));
            if (!gather(&line, start, (size_t)((newline ? newline : end) - start))) {
                errno = EINVAL;
                answer = TARNWICK_LIST_UNREADABLE;
            } else if (newline == NULL) {
                start = end;
            } else {
                if (line_covers(line.text, line.length, name, name_length))
                    answer = TARNWICK_LIST_UNDER_A_SITE;
                line.length = 0;
                start = newline + 1;
            }
        }
        if (answer != TARNWICK_LIST_NOT_UNDER_A_SITE)
            break;
    }
    const int saved = errno;
    close(fd);
    errno = saved;
    return answer;
}
