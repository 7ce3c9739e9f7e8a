/* SPDX-FileCopyrightText: 2027 Tarnwick contributors
 * SPDX-License-Identifier: GPL-3.0-or-later */

#ifndef TARNWICK_RESOLVER_PUNYCODE_H
#define TARNWICK_RESOLVER_PUNYCODE_H

#include <stddef.h>

/* The largest label in a host name, in bytes. */
#define TARNWICK_LABEL_MAX_BYTES 63

/* One label of a name as the list spells it, written to out (room for
 * TARNWICK_LABEL_MAX_BYTES): ASCII letters lowered, and a label with other characters in its
 * xn-- form (RFC 3492), as programs that convert names themselves would ask. Returns its
 * length, or 0 when it can be no listed label: empty, not UTF-8, a control character, or
 * longer than TARNWICK_LABEL_MAX_BYTES once converted. */
size_t tarnwick_label_to_ascii(const char *label, size_t length, char *out);

#endif
