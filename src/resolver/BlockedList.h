/* SPDX-FileCopyrightText: 2026 Tarnwick contributors
 * SPDX-License-Identifier: GPL-3.0-or-later */

#ifndef TARNWICK_RESOLVER_BLOCKEDLIST_H
#define TARNWICK_RESOLVER_BLOCKEDLIST_H

#include "BlockedListLimits.h"

#include <stddef.h>

/* The list of blocked sites, one a line, that the hosts helper keeps beside /etc/hosts. */
#ifndef TARNWICK_BLOCKED_DOMAINS_PATH
#define TARNWICK_BLOCKED_DOMAINS_PATH "/etc/tarnwick/blocked-domains"
#endif

enum tarnwick_list_answer {
    TARNWICK_LIST_UNDER_A_SITE,
    TARNWICK_LIST_NOT_UNDER_A_SITE,
    /* The list cannot be trusted or read: errno tells why. */
    TARNWICK_LIST_UNREADABLE
};

/* Whether name (no trailing dot, length bytes) equals a listed site or lies under one at a
 * label boundary, ASCII case-insensitively. Reads the file afresh on every call. */
enum tarnwick_list_answer tarnwick_list_covers(const char *name, size_t length);

#endif
