/* SPDX-FileCopyrightText: 2027 Tarnwick contributors
 * SPDX-License-Identifier: GPL-3.0-or-later */

#ifndef TARNWICK_RESOLVER_SITESEARCH_H
#define TARNWICK_RESOLVER_SITESEARCH_H

#include <stddef.h>

enum tarnwick_site_answer {
    TARNWICK_SITE_UNDER_A_SITE,
    TARNWICK_SITE_NOT_UNDER_A_SITE,
    /* The list cannot be trusted or read: errno tells why. */
    TARNWICK_SITE_LIST_UNUSABLE
};

/* Whether name (no trailing dot, length bytes) equals a listed site or lies under one at a
 * label boundary, ASCII case-insensitively, a label in Unicode matching its xn-- form. Maps
 * the list afresh on every call and searches it once for each of the name's endings that
 * could be a site (m.news.example: news.example, m.news.example). */
enum tarnwick_site_answer tarnwick_sites_cover(const char *name, size_t length);

#endif
