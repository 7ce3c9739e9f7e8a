/* SPDX-FileCopyrightText: 2027 Tarnwick contributors
 * SPDX-License-Identifier: GPL-3.0-or-later */

#include "SiteSearch.h"

#include "BlockedList.h"
#include "Punycode.h"

#include <errno.h>

/* A listed site has at least two labels, so a name of n labels has n - 1 endings to ask. */
#define ENDINGS_MAX (TARNWICK_LIST_NAME_MAX_BYTES / 2 + 1)

static int fault_errno(enum tarnwick_list_fault fault)
{
    switch (fault) {
    case TARNWICK_LIST_MISSING:
        return ENOENT;
    case TARNWICK_LIST_NOT_TRUSTED:
        return EPERM;
    case TARNWICK_LIST_NOT_SHARED:
        return EACCES;
    case TARNWICK_LIST_TOO_LARGE:
        return EFBIG;
    case TARNWICK_LIST_CANNOT_READ:
        return errno;
    default:
        return EINVAL;
    }
}

enum tarnwick_site_answer tarnwick_sites_cover(const char *name, size_t length)
{
    /* The name as the list spells it, built from its last label leftwards so that every
     * ending is the key's tail: a label that cannot be listed ends the name there, and only
     * the endings right of it are asked. */
    char key[TARNWICK_LIST_NAME_MAX_BYTES];
    size_t key_start = sizeof key;
    unsigned char endings[ENDINGS_MAX];
    size_t ending_count = 0;
    size_t labels = 0;
    size_t label_end = length;
    for (;;) {
        size_t label_start = label_end;
        while (label_start > 0 && name[label_start - 1] != '.')
            --label_start;
        char label[TARNWICK_LABEL_MAX_BYTES];
        const size_t label_length =
            tarnwick_label_to_ascii(name + label_start, label_end - label_start, label);
        const size_t needed = label_length + (labels > 0 ? 1 : 0);
        if (label_length == 0 || needed > key_start)
            break;
        if (labels > 0)
            key[--key_start] = '.';
        key_start -= label_length;
        for (size_t i = 0; i < label_length; ++i)
            key[key_start + i] = label[i];
        if (++labels >= 2)
            endings[ending_count++] = (unsigned char)key_start;
        if (label_start == 0)
            break;
        label_end = label_start - 1;
    }
    if (ending_count == 0)
        return TARNWICK_SITE_NOT_UNDER_A_SITE;

    struct tarnwick_list list;
    enum tarnwick_list_fault fault = tarnwick_list_open(TARNWICK_BLOCKED_DOMAINS_PATH, 0, &list);
    if (fault == TARNWICK_LIST_SOUND)
        fault = tarnwick_list_check_ends(&list);
    enum tarnwick_site_answer answer = TARNWICK_SITE_NOT_UNDER_A_SITE;
    for (size_t i = 0; fault == TARNWICK_LIST_SOUND && i < ending_count; ++i) {
        const int held = tarnwick_list_holds(&list, key + endings[i], sizeof key - endings[i]);
        if (held < 0)
            fault = TARNWICK_LIST_NOT_A_NAME;
        else if (held > 0) {
            answer = TARNWICK_SITE_UNDER_A_SITE;
            break;
        }
    }
    if (fault != TARNWICK_LIST_SOUND) {
        const int why = fault_errno(fault);
        tarnwick_list_close(&list);
        errno = why;
        return TARNWICK_SITE_LIST_UNUSABLE;
    }
    tarnwick_list_close(&list);
    return answer;
}
