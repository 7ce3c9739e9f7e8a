/* SPDX-FileCopyrightText: 2026 Tarnwick contributors
 * SPDX-License-Identifier: GPL-3.0-or-later */

#include "BlockedList.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

/* The folder's path is copied to end it; the module's own is short. */
#define FOLDER_PATH_MAX 1024
#define LABEL_MAX_BYTES 63

static void close_keeping_errno(int fd)
{
    const int saved = errno;
    close(fd);
    errno = saved;
}

/* A file or folder that anyone but its owner could change says nothing about what root
 * blocked; one other users cannot read is one the module cannot read in their processes,
 * so it is refused for everyone alike. */
static enum tarnwick_list_fault trust(const struct stat *st, int folder, uid_t owner, off_t *size)
{
    const int right_type = folder ? S_ISDIR(st->st_mode) : S_ISREG(st->st_mode);
    if (!right_type || st->st_uid != owner || (st->st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return TARNWICK_LIST_NOT_TRUSTED;
    if ((st->st_mode & (folder ? S_IXOTH : S_IROTH)) == 0)
        return TARNWICK_LIST_NOT_SHARED;
    if (!folder && st->st_size > TARNWICK_LIST_MAX_BYTES)
        return TARNWICK_LIST_TOO_LARGE;
    *size = st->st_size;
    return TARNWICK_LIST_SOUND;
}

static enum tarnwick_list_fault open_fault(int error)
{
    switch (error) {
    case ENOENT:
        return TARNWICK_LIST_MISSING;
    /* A symbolic link (O_NOFOLLOW), or something else than a folder where the folder is. */
    case ELOOP:
    case ENOTDIR:
        return TARNWICK_LIST_NOT_TRUSTED;
    case EACCES:
        return TARNWICK_LIST_NOT_SHARED;
    default:
        return TARNWICK_LIST_CANNOT_READ;
    }
}

enum tarnwick_list_fault tarnwick_list_open(const char *path, uid_t owner,
                                            struct tarnwick_list *list)
{
    list->bytes = NULL;
    list->size = 0;
    const char *const slash = strrchr(path, '/');
    char folder[FOLDER_PATH_MAX];
    const size_t folder_length = slash == NULL ? 0 : (size_t)(slash - path);
    if (folder_length == 0 || folder_length >= sizeof folder) {
        errno = ENAMETOOLONG;
        return TARNWICK_LIST_CANNOT_READ;
    }
    memcpy(folder, path, folder_length);
    folder[folder_length] = '\0';

    /* The folder as it stands, not through a link. Once it is trusted, only its owner (or
     * whoever may write its parent, /etc: root) could put another in its place before the
     * file is opened. Fewer calls than holding the folder open: this runs at every lookup. */
    struct stat st;
    if (fstatat(AT_FDCWD, folder, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return open_fault(errno);
    off_t size = 0;
    enum tarnwick_list_fault fault = trust(&st, 1, owner, &size);
    if (fault != TARNWICK_LIST_SOUND)
        return fault;
    /* O_NONBLOCK: a FIFO in its place must not hang the lookup before it is refused. */
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return open_fault(errno);
    fault = fstat(fd, &st) != 0 ? TARNWICK_LIST_CANNOT_READ : trust(&st, 0, owner, &size);
    if (fault == TARNWICK_LIST_SOUND && size > 0) {
        /* The helper replaces the list only by renaming a new file over it, so the mapped
         * file keeps its bytes while a lookup reads them. Only root may write it; truncated
         * in place by root while mapped, a read past its new end would raise SIGBUS in the
         * reading process: that is root breaking its own file, which nothing here undoes. */
        void *const bytes = mmap(NULL, (size_t)size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (bytes == MAP_FAILED) {
            fault = TARNWICK_LIST_CANNOT_READ;
        } else {
            list->bytes = bytes;
            list->size = (size_t)size;
        }
    }
    close_keeping_errno(fd);
    return fault;
}

void tarnwick_list_close(struct tarnwick_list *list)
{
    if (list->bytes != NULL) {
        const int saved = errno;
        munmap((void *)list->bytes, list->size);
        errno = saved;
    }
    list->bytes = NULL;
    list->size = 0;
}

enum tarnwick_list_fault tarnwick_list_check_ends(const struct tarnwick_list *list)
{
    if (list->size > 0 && list->bytes[list->size - 1] != '\n')
        return TARNWICK_LIST_UNFINISHED;
    return TARNWICK_LIST_SOUND;
}

/* A byte a listed name may hold. */
static int name_byte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

int tarnwick_list_holds(const struct tarnwick_list *list, const char *name, size_t length)
{
    const char *const bytes = list->bytes;
    /* Both bounds stand at the start of a line (or the end of the list). */
    size_t low = 0;
    size_t high = list->size;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const char *const previous = memrchr(bytes + low, '\n', middle - low);
        const size_t start = previous == NULL ? low : (size_t)(previous - bytes) + 1;
        const char *const line = bytes + start;
        const size_t room = high - start;
        /* The name against the line; a line break ends the line and sorts first. The
         * line's byte that decides must be one a name holds: a search that meets a line
         * the helper could not have written stops rather than go on by it. */
        size_t i = 0;
        int order;
        for (;;) {
            const int line_ends = i == room || line[i] == '\n';
            if (i == length) {
                if (!line_ends && !name_byte((unsigned char)line[i]))
                    return -1;
                order = line_ends ? 0 : -1;
                break;
            }
            if (line_ends) {
                order = 1;
                break;
            }
            const unsigned char a = (unsigned char)name[i];
            const unsigned char b = (unsigned char)line[i];
            if (a != b) {
                if (!name_byte(b))
                    return -1;
                order = a < b ? -1 : 1;
                break;
            }
            ++i;
        }
        if (order == 0)
            return 1;
        if (order < 0) {
            high = start;
            continue;
        }
        const char *const end = memchr(line + i, '\n', room - i);
        const size_t line_length = end == NULL ? room : (size_t)(end - line);
        if (line_length == 0 || line_length > TARNWICK_LIST_NAME_MAX_BYTES)
            return -1;
        low = end == NULL ? high : start + line_length + 1;
    }
    return 0;
}

int tarnwick_list_name_sound(const char *name, size_t length)
{
    if (length == 0 || length > TARNWICK_LIST_NAME_MAX_BYTES)
        return 0;
    size_t label = 0;
    size_t labels = 1;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = (unsigned char)name[i];
        if (c == '.') {
            if (label == 0 || name[i - 1] == '-')
                return 0;
            label = 0;
            ++labels;
            continue;
        }
        const int letter_or_digit = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter_or_digit && !(c == '-' && label > 0))
            return 0;
        if (++label > LABEL_MAX_BYTES)
            return 0;
    }
    return label > 0 && name[length - 1] != '-' && labels >= 2;
}

/* Byte order, a shorter name first where one begins the other. */
static int compare(const char *a, size_t a_length, const char *b, size_t b_length)
{
    const int order = memcmp(a, b, a_length < b_length ? a_length : b_length);
    if (order != 0)
        return order;
    return a_length < b_length ? -1 : a_length > b_length ? 1 : 0;
}

enum tarnwick_list_fault tarnwick_list_check_format(const char *bytes, size_t size, size_t *line)
{
    const char *previous = NULL;
    size_t previous_length = 0;
    size_t number = 0;
    size_t at = 0;
    enum tarnwick_list_fault fault = TARNWICK_LIST_SOUND;
    while (at < size) {
        ++number;
        const char *const name = bytes + at;
        const char *const end = memchr(name, '\n', size - at);
        const size_t length = end == NULL ? size - at : (size_t)(end - name);
        if (length > TARNWICK_LIST_NAME_MAX_BYTES)
            fault = TARNWICK_LIST_LINE_TOO_LONG;
        else if (!tarnwick_list_name_sound(name, length))
            fault = TARNWICK_LIST_NOT_A_NAME;
        else if (previous != NULL && compare(previous, previous_length, name, length) > 0)
            fault = TARNWICK_LIST_OUT_OF_ORDER;
        else if (end == NULL)
            fault = TARNWICK_LIST_UNFINISHED;
        if (fault != TARNWICK_LIST_SOUND)
            break;
        previous = name;
        previous_length = length;
        at += length + 1;
    }
    if (line != NULL)
        *line = fault == TARNWICK_LIST_SOUND ? 0 : number;
    return fault;
}

enum tarnwick_list_fault tarnwick_list_check(const char *path, uid_t owner, size_t *line)
{
    if (line != NULL)
        *line = 0;
    struct tarnwick_list list;
    enum tarnwick_list_fault fault = tarnwick_list_open(path, owner, &list);
    if (fault == TARNWICK_LIST_SOUND)
        fault = tarnwick_list_check_format(list.bytes, list.size, line);
    tarnwick_list_close(&list);
    return fault;
}
