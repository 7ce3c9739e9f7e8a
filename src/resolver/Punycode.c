/* SPDX-FileCopyrightText: 2027 Tarnwick contributors
 * SPDX-License-Identifier: GPL-3.0-or-later */

#include "Punycode.h"

#include <stdint.h>

/* RFC 3492's parameters for IDNA. */
enum { BASE = 36, TMIN = 1, TMAX = 26, SKEW = 38, DAMP = 700, INITIAL_BIAS = 72, INITIAL_N = 0x80 };

/* "xn--" and at least one character for each code point: a longer label cannot fit. */
#define CODE_POINTS_MAX (TARNWICK_LABEL_MAX_BYTES - 4)

/* The label's code points, strictly UTF-8 (no overlong forms, surrogates or values past
 * U+10FFFF), ASCII letters lowered; 0 when it is none. */
static size_t decode(const unsigned char *label, size_t length, uint32_t *points)
{
    size_t count = 0;
    size_t i = 0;
    while (i < length) {
        /* Tested before each store, so points never gets past its CODE_POINTS_MAX entries; a
           longer label is refused, not cut. */
        if (count == CODE_POINTS_MAX)
            return 0;
        const unsigned char c = label[i];
        uint32_t point;
        size_t more;
        uint32_t least;
        if (c < 0x80) {
            if (c < 0x21 || c == 0x7f)
                return 0;
            points[count++] = (c >= 'A' && c <= 'Z') ? (uint32_t)(c | 0x20) : c;
            ++i;
            continue;
        } else if (c >= 0xc2 && c <= 0xdf) {
            point = c & 0x1fu;
            more = 1;
            least = 0x80;
        } else if (c >= 0xe0 && c <= 0xef) {
            point = c & 0x0fu;
            more = 2;
            least = 0x800;
        } else if (c >= 0xf0 && c <= 0xf4) {
            point = c & 0x07u;
            more = 3;
            least = 0x10000;
        } else {
            /* Here come stray continuation bytes (0x80 to 0xbf), 0xc0 and 0xc1, which could only
               begin overlong forms, and 0xf5 upwards. */
            return 0;
        }
        /* i is below length here, so the subtraction cannot wrap; a sequence cut off by the
           label's end is refused before its absent bytes are read. */
        if (length - i - 1 < more)
            return 0;
        for (size_t k = 1; k <= more; ++k) {
            const unsigned char next = label[i + k];
            if ((next & 0xc0) != 0x80)
                return 0;
            point = (point << 6) | (next & 0x3fu);
        }
        /* The lead byte alone does not rule these out: e0 80 80 gives 0, under its least of 0x800,
           and f4 90 80 80 gives 0x110000. */
        if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return 0;
        points[count++] = point;
        i += more + 1;
    }
    return count;
}

/* d must be 0 to 35: 0 to 25 give a to z, 26 to 35 give 0 to 9. */
static char digit(uint32_t d)
{
    return (char)(d < 26 ? 'a' + d : '0' + (d - 26));
}

/* The bias for the next delta, from the one just written; points counts the code points placed so
   far, the new one included. The first delta is damped harder, as it carries the jump up from
   0x80: 745 with 6 points becomes 1, and the bias 36 * 1 / 39 = 0. */
static uint32_t adapt(uint32_t delta, uint32_t points, int first)
{
    delta = first ? delta / DAMP : delta / 2;
    delta += delta / points;
    uint32_t k = 0;
    while (delta > ((BASE - TMIN) * TMAX) / 2) {
        delta /= BASE - TMIN;
        k += BASE;
    }
    return k + (BASE - TMIN + 1) * delta / (delta + SKEW);
}

/* RFC 3492, 6.3, into out after its "xn--"; 0 when it outgrows a label. The input has at
 * most CODE_POINTS_MAX points, so no sum below can overflow: the largest delta is under
 * 0x110000 * 60. */
static size_t encode(const uint32_t *points, size_t count, char *out)
{
    size_t written = 4;
    out[0] = 'x';
    out[1] = 'n';
    out[2] = '-';
    out[3] = '-';
    size_t basic = 0;
    for (size_t i = 0; i < count; ++i) {
        /* No room check is needed: at least one of the at most 59 points is not ASCII, so at most
           58 are copied, and 4 + 58 + 1 for the hyphen is exactly 63. */
        if (points[i] < 0x80) {
            out[written++] = (char)points[i];
            ++basic;
        }
    }
    if (basic > 0)
        out[written++] = '-';
    uint32_t n = INITIAL_N;
    uint32_t delta = 0;
    uint32_t bias = INITIAL_BIAS;
    size_t handled = basic;
    while (handled < count) {
        uint32_t least = UINT32_MAX;
        for (size_t i = 0; i < count; ++i) {
            if (points[i] >= n && points[i] < least)
                least = points[i];
        }
        /* Each value skipped between n and least stands for handled + 1 places where a point could
           have been inserted. */
        delta += (least - n) * (uint32_t)(handled + 1);
        n = least;
        for (size_t i = 0; i < count; ++i) {
            if (points[i] < n)
                ++delta;
            if (points[i] != n)
                continue;
            /* For bücher delta is (0xfc - 0x80) * 6 = 744, plus 1 for the b before the ü. With
               bias 72 the thresholds are 1, 1 and 26, so 745 becomes the digits 10, 21 and 0:
               xn--bcher-kva. */
            uint32_t q = delta;
            for (uint32_t k = BASE;; k += BASE) {
                const uint32_t t = k <= bias ? TMIN : k >= bias + TMAX ? TMAX : k - bias;
                if (q < t)
                    break;
                if (written == TARNWICK_LABEL_MAX_BYTES)
                    return 0;
                out[written++] = digit(t + (q - t) % (BASE - t));
                q = (q - t) / (BASE - t);
            }
            if (written == TARNWICK_LABEL_MAX_BYTES)
                return 0;
            out[written++] = digit(q);
            bias = adapt(delta, (uint32_t)(handled + 1), handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return written;
}

size_t tarnwick_label_to_ascii(const char *label, size_t length, char *out)
{
    const unsigned char *const bytes = (const unsigned char *)label;
    /* Most labels are ASCII: lowered as they are copied. */
    size_t i = 0;
    for (; i < length && i < TARNWICK_LABEL_MAX_BYTES; ++i) {
        const unsigned char c = bytes[i];
        if (c >= 0x80)
            break;
        if (c < 0x21 || c == 0x7f)
            return 0;
        out[i] = (char)((c >= 'A' && c <= 'Z') ? (c | 0x20) : c);
    }
    /* Also the way out for an empty label, whose length of 0 is the refusal. */
    if (i == length)
        return length;
    /* The loop stopped at 63 bytes with more ASCII to come: too long. */
    if (bytes[i] < 0x80)
        return 0;
    uint32_t points[CODE_POINTS_MAX];
    const size_t count = decode(bytes, length, points);
    if (count == 0)
        return 0;
    /* Starts again from the first byte, so the ASCII prefix already copied to out is overwritten. */
    return encode(points, count, out);
}
