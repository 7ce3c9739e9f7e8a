/* SPDX-FileCopyrightText: 2026 Tarnwick contributors
 * SPDX-License-Identifier: GPL-3.0-or-later */

#ifndef TARNWICK_RESOLVER_BLOCKEDLIST_H
#define TARNWICK_RESOLVER_BLOCKEDLIST_H

#include "BlockedListLimits.h"

#include <stddef.h>
#include <sys/types.h>

/* The list of blocked sites that the hosts helper keeps beside /etc/hosts, and the one
 * reading of it: the resolver module searches it, the application's status check and the
 * helper's writer check it with this same code.
 *
 * Its format, exactly as the helper writes it: nothing at all, or names each ended by a
 * line break; every name a lower-case host name (letter, digit and hyphen labels of 1 to 63
 * bytes, no hyphen first or last in a label, at least two labels, at most
 * TARNWICK_LIST_NAME_MAX_BYTES bytes); in byte order. No comments, no blanks. The helper
 * writes each name once; a name twice misleads no search, so the check lets it pass. */
#ifndef TARNWICK_BLOCKED_DOMAINS_PATH
#define TARNWICK_BLOCKED_DOMAINS_PATH "/etc/tarnwick/blocked-domains"
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum tarnwick_list_fault {
    TARNWICK_LIST_SOUND = 0,
    /* The file or its folder does not exist. */
    TARNWICK_LIST_MISSING,
    /* Not a regular file in a folder, both the owner's and written by no one else, reached
     * through no symbolic link. */
    TARNWICK_LIST_NOT_TRUSTED,
    /* Other users may not read the file or search its folder: the module, running in their
     * processes, could not read it there. */
    TARNWICK_LIST_NOT_SHARED,
    /* Over TARNWICK_LIST_MAX_BYTES. */
    TARNWICK_LIST_TOO_LARGE,
    /* Opening or mapping it failed otherwise: errno says why. */
    TARNWICK_LIST_CANNOT_READ,
    /* The format's faults. */
    TARNWICK_LIST_LINE_TOO_LONG,
    TARNWICK_LIST_NOT_A_NAME,
    TARNWICK_LIST_OUT_OF_ORDER,
    TARNWICK_LIST_UNFINISHED
};

/* The list mapped read-only. */
struct tarnwick_list
{
    const char *bytes;
    size_t size;
};

/* Opens the list at path (absolute) after the trust checks, owner being the user who must
 * own both the file and its folder (root, but for tests), and maps it. On any fault nothing
 * stays open or mapped. */
enum tarnwick_list_fault tarnwick_list_open(const char *path, uid_t owner,
                                            struct tarnwick_list *list);
void tarnwick_list_close(struct tarnwick_list *list);

/* The faults that cost nothing to see at every lookup: the last line's break. */
enum tarnwick_list_fault tarnwick_list_check_ends(const struct tarnwick_list *list);

/* Whether the list holds exactly name (length bytes), by binary search: 1 it does, 0 it
 * does not, -1 a line the search met is out of the format (blank, longer than any name, or
 * with a byte no name has where it was compared). It reads only inside the mapping,
 * whatever the bytes; on a list in the format above it is exact. Checking every line at
 * every lookup would cost a pass over the list: tarnwick_list_check_format does that, for
 * the status check and the writer. */
int tarnwick_list_holds(const struct tarnwick_list *list, const char *name, size_t length);

/* Whether name is a line the format allows. */
int tarnwick_list_name_sound(const char *name, size_t length);

/* The first fault of bytes in the format, reading every line; *line (when not NULL) gets
 * its line number, from 1. */
enum tarnwick_list_fault tarnwick_list_check_format(const char *bytes, size_t size, size_t *line);

/* Everything at once: open, trust, size, format. What the status check asks. */
enum tarnwick_list_fault tarnwick_list_check(const char *path, uid_t owner, size_t *line);

#ifdef __cplusplus
}
#endif

#endif
