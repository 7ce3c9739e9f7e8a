/* SPDX-FileCopyrightText: 2026 Tarnwick contributors
 * SPDX-License-Identifier: GPL-3.0-or-later */

/* The glibc name service "tarnwick" for the hosts database: every name equal to a blocked
 * site or under it answers the unspecified address (0.0.0.0, ::), as the site's hosts lines
 * do; any other name is not found here and resolution goes on. Any failure answers
 * "unavailable", so a broken list never stops a lookup. */

#include "BlockedListLimits.h"
#include "SiteSearch.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <nss.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>

#define EXPORT __attribute__((visibility("default")))

enum nss_status _nss_tarnwick_gethostbyname4_r(const char *name, struct gaih_addrtuple **pat,
                                               char *buffer, size_t buflen, int *errnop,
                                               int *h_errnop, int32_t *ttlp) EXPORT;
enum nss_status _nss_tarnwick_gethostbyname3_r(const char *name, int af, struct hostent *host,
                                               char *buffer, size_t buflen, int *errnop,
                                               int *h_errnop, int32_t *ttlp, char **canonp) EXPORT;
enum nss_status _nss_tarnwick_gethostbyname2_r(const char *name, int af, struct hostent *host,
                                               char *buffer, size_t buflen, int *errnop,
                                               int *h_errnop) EXPORT;
enum nss_status _nss_tarnwick_gethostbyname_r(const char *name, struct hostent *host, char *buffer,
                                              size_t buflen, int *errnop, int *h_errnop) EXPORT;

#define HOST_NAME_MAX_BYTES TARNWICK_LIST_NAME_MAX_BYTES

/* Every answer leaves errno as the caller had it; only *errnop carries news. */
static enum nss_status answer(enum nss_status status, int saved_errno, int error, int h_error,
                              int *errnop, int *h_errnop)
{
    errno = saved_errno;
    *errnop = error;
    *h_errnop = h_error;
    return status;
}

/* The name as the list compares it: one trailing dot dropped. Zero when it cannot be a
 * listed host name (empty, too long), so the module stays out of the way. */
static size_t name_length(const char *name)
{
    size_t length = 0;
    while (length <= HOST_NAME_MAX_BYTES + 1 && name[length] != '\0')
        ++length;
    if (length > 0 && name[length - 1] == '.')
        --length;
    if (length > HOST_NAME_MAX_BYTES)
        return 0;
    return length;
}

/* Room taken from the caller's buffer, aligned for what goes there; NULL when it is full. */
static char *take(char **buffer, size_t *left, size_t size, size_t alignment)
{
    const size_t pad = (size_t)(-(uintptr_t)*buffer % alignment);
    if (*left < pad || *left - pad < size)
        return NULL;
    char *room = *buffer + pad;
    *buffer = room + size;
    *left -= pad + size;
    return room;
}

static char *copy_name(char **buffer, size_t *left, const char *name, size_t length)
{
    char *copy = take(buffer, left, length + 1, 1);
    if (copy == NULL)
        return NULL;
    memcpy(copy, name, length);
    copy[length] = '\0';
    return copy;
}

/* The shared start of every entry point: whether the name is answered here at all. */
static enum nss_status look_up(const char *name, size_t *length, int saved_errno, int *errnop,
                               int *h_errnop)
{
    *length = name == NULL ? 0 : name_length(name);
    if (*length == 0)
        return answer(NSS_STATUS_NOTFOUND, saved_errno, ENOENT, HOST_NOT_FOUND, errnop, h_errnop);
    switch (tarnwick_sites_cover(name, *length)) {
    case TARNWICK_SITE_UNDER_A_SITE:
        errno = saved_errno;
        return NSS_STATUS_SUCCESS;
    case TARNWICK_SITE_NOT_UNDER_A_SITE:
        return answer(NSS_STATUS_NOTFOUND, saved_errno, ENOENT, HOST_NOT_FOUND, errnop, h_errnop);
    case TARNWICK_SITE_LIST_UNUSABLE:
        break;
    }
    const int why = errno;
    return answer(NSS_STATUS_UNAVAIL, saved_errno, why, NO_RECOVERY, errnop, h_errnop);
}

/* The only answer after which glibc grows the buffer and asks again. */
static enum nss_status too_small(int saved_errno, int *errnop, int *h_errnop)
{
    return answer(NSS_STATUS_TRYAGAIN, saved_errno, ERANGE, NETDB_INTERNAL, errnop, h_errnop);
}

enum nss_status _nss_tarnwick_gethostbyname4_r(const char *name, struct gaih_addrtuple **pat,
                                               char *buffer, size_t buflen, int *errnop,
                                               int *h_errnop, int32_t *ttlp)
{
    const int saved_errno = errno;
    size_t length;
    const enum nss_status found = look_up(name, &length, saved_errno, errnop, h_errnop);
    if (found != NSS_STATUS_SUCCESS)
        return found;

    char *h_name = copy_name(&buffer, &buflen, name, length);
    /* nscd hands in the first tuple; getaddrinfo leaves it to the module. */
    struct gaih_addrtuple *first = *pat;
    if (first == NULL)
        first = (struct gaih_addrtuple *)take(&buffer, &buflen, sizeof *first,
                                              _Alignof(struct gaih_addrtuple));
    struct gaih_addrtuple *second = (struct gaih_addrtuple *)take(&buffer, &buflen, sizeof *second,
                                                                  _Alignof(struct gaih_addrtuple));
    if (h_name == NULL || first == NULL || second == NULL)
        return too_small(saved_errno, errnop, h_errnop);

    memset(first, 0, sizeof *first);
    first->name = h_name;
    first->family = AF_INET;
    first->next = second;
    memset(second, 0, sizeof *second);
    second->family = AF_INET6;
    *pat = first;
    /* Nothing here is worth caching: the list changes with the day's goals. */
    if (ttlp != NULL)
        *ttlp = 0;
    errno = saved_errno;
    return NSS_STATUS_SUCCESS;
}

enum nss_status _nss_tarnwick_gethostbyname3_r(const char *name, int af, struct hostent *host,
                                               char *buffer, size_t buflen, int *errnop,
                                               int *h_errnop, int32_t *ttlp, char **canonp)
{
    const int saved_errno = errno;
    size_t address_size;
    if (af == AF_INET)
        address_size = sizeof(struct in_addr);
    else if (af == AF_INET6)
        address_size = sizeof(struct in6_addr);
    else
        return answer(NSS_STATUS_UNAVAIL, saved_errno, EAFNOSUPPORT, NO_RECOVERY, errnop, h_errnop);
    size_t length;
    const enum nss_status found = look_up(name, &length, saved_errno, errnop, h_errnop);
    if (found != NSS_STATUS_SUCCESS)
        return found;

    char **aliases = (char **)take(&buffer, &buflen, sizeof(char *), _Alignof(char *));
    char **addresses = (char **)take(&buffer, &buflen, 2 * sizeof(char *), _Alignof(char *));
    char *address = take(&buffer, &buflen, address_size, _Alignof(struct in6_addr));
    char *h_name = copy_name(&buffer, &buflen, name, length);
    if (aliases == NULL || addresses == NULL || address == NULL || h_name == NULL)
        return too_small(saved_errno, errnop, h_errnop);

    memset(address, 0, address_size);
    aliases[0] = NULL;
    addresses[0] = address;
    addresses[1] = NULL;
    host->h_name = h_name;
    host->h_aliases = aliases;
    host->h_addrtype = af;
    host->h_length = (int)address_size;
    host->h_addr_list = addresses;
    if (ttlp != NULL)
        *ttlp = 0;
    if (canonp != NULL)
        *canonp = h_name;
    errno = saved_errno;
    return NSS_STATUS_SUCCESS;
}

enum nss_status _nss_tarnwick_gethostbyname2_r(const char *name, int af, struct hostent *host,
                                               char *buffer, size_t buflen, int *errnop,
                                               int *h_errnop)
{
    return _nss_tarnwick_gethostbyname3_r(name, af, host, buffer, buflen, errnop, h_errnop, NULL,
                                          NULL);
}

enum nss_status _nss_tarnwick_gethostbyname_r(const char *name, struct hostent *host, char *buffer,
                                              size_t buflen, int *errnop, int *h_errnop)
{
    return _nss_tarnwick_gethostbyname3_r(name, AF_INET, host, buffer, buflen, errnop, h_errnop,
                                          NULL, NULL);
}
