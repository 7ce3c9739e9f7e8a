/* SPDX-FileCopyrightText: 2027 Tarnwick contributors
 * SPDX-License-Identifier: GPL-3.0-or-later */

#ifndef TARNWICK_RESOLVER_BLOCKEDLISTLIMITS_H
#define TARNWICK_RESOLVER_BLOCKEDLISTLIMITS_H

/* The one definition of what the resolver module's list may hold: the module refuses a
 * list past these, the helper never records or writes one, and the application's status
 * check asks the same. C, so that the module (plain C) and both C++ programs include it. */

/* A host name's bytes, without the line break. */
#define TARNWICK_LIST_NAME_MAX_BYTES 253

/* Names the helper keeps blocked in /etc/hosts for all users together. */
#define TARNWICK_LIST_MAX_NAMES 40000

/* Every name at its longest, each on its line. */
#define TARNWICK_LIST_MAX_BYTES (TARNWICK_LIST_MAX_NAMES * (TARNWICK_LIST_NAME_MAX_BYTES + 1L))

#endif
