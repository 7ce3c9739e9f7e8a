/* SPDX-FileCopyrightText: 2026 Tarnwick contributors
 * SPDX-License-Identifier: GPL-3.0-or-later */

/* Asks the system resolver (and, for what only a direct call shows, the module's entry
 * points) inside the test's private mount namespace, and prints what came back, one line
 * per question, for tst_resolvermodule to compare. */

#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <netdb.h>
#include <nss.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* out must already hold a terminated string shorter than size. Text that does not fit is cut off,
   and the result stays terminated. */
static void append(char *out, size_t size, const char *text)
{
    const size_t used = strlen(out);
    snprintf(out + used, size - used, "%s", text);
}

/* The addresses getaddrinfo gives, in a fixed order, or why there are none. */
static void addresses(const char *name, int family, int flags, char *out, size_t size, char *canon,
                      size_t canon_size)
{
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = family;
    /* With no socket type set, getaddrinfo would list an address once for each type it supports. */
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    struct addrinfo *result = NULL;
    /* append looks for the end of the string, so out has to be a valid empty one before anything
       is added. */
    out[0] = '\0';
    const int status = getaddrinfo(name, NULL, &hints, &result);
    if (status != 0) {
        /* An unknown name becomes the fixed word "none"; other errors keep their own text, so a
           temporary failure is not mistaken for a missing name. canon is left untouched here,
           which is why callers preset it. */
        snprintf(out, size, "%s", status == EAI_NONAME ? "none" : gai_strerror(status));
        return;
    }
    /* Collecting by family makes the output independent of how getaddrinfo sorts IPv4 against
       IPv6: IPv4 always comes first. */
    char v4[256] = "", v6[256] = "";
    for (const struct addrinfo *ai = result; ai != NULL; ai = ai->ai_next) {
        char text[INET6_ADDRSTRLEN];
        if (ai->ai_family == AF_INET) {
            inet_ntop(AF_INET, &((const struct sockaddr_in *)ai->ai_addr)->sin_addr, text,
                      sizeof text);
            if (strstr(v4, text) == NULL)
                append(v4, sizeof v4, text), append(v4, sizeof v4, ",");
        } else {
            inet_ntop(AF_INET6, &((const struct sockaddr_in6 *)ai->ai_addr)->sin6_addr, text,
                      sizeof text);
            if (strstr(v6, text) == NULL)
                append(v6, sizeof v6, text), append(v6, sizeof v6, ",");
        }
    }
    /* getaddrinfo puts the canonical name on the first entry alone. It is copied now because
       freeaddrinfo releases it with the list. */
    if (canon != NULL)
        snprintf(canon, canon_size, "%s", result->ai_canonname ? result->ai_canonname : "-");
    append(out, size, v4);
    append(out, size, v6);
    const size_t length = strlen(out);
    if (length > 0)
        out[length - 1] = '\0';
    freeaddrinfo(result);
}

static int ascii(const char *name)
{
    for (; *name != '\0'; ++name) {
        /* Where plain char is signed, a byte such as 0xC3 is negative and would never reach 0x80
           without the cast. */
        if ((unsigned char)*name >= 0x80)
            return 0;
    }
    return 1;
}

/* One line per name: each way a program asks, with what it got. */
static int lookups(int count, char **names)
{
    for (int i = 0; i < count; ++i) {
        const char *name = names[i];
        /* "-" is what gets printed for a canonical name when the lookup fails. */
        char unspec[600], v4[300], v6[300], canon4[300] = "-", canon6[300] = "-";
        /* AI_IDN has getaddrinfo convert a non-ASCII name to its "xn--" form, reading it in the
           locale's character set; main sets that locale first. */
        const int idn = ascii(name) ? 0 : AI_IDN;
        addresses(name, AF_UNSPEC, idn, unspec, sizeof unspec, NULL, 0);
        addresses(name, AF_INET, AI_CANONNAME | idn, v4, sizeof v4, canon4, sizeof canon4);
        addresses(name, AF_INET6, AI_CANONNAME | idn, v6, sizeof v6, canon6, sizeof canon6);
        char byname[300] = "none";
        /* The result lives in storage the C library reuses, so it is turned into text before the
           next lookup. This call takes no flags, so a non-ASCII name goes in as its raw bytes. */
        const struct hostent *host = gethostbyname(name);
        if (host != NULL && host->h_addr_list[0] != NULL)
            inet_ntop(host->h_addrtype, host->h_addr_list[0], byname, sizeof byname);
        printf("%s: unspec=%s inet=%s canon=%s inet6=%s canon=%s byname=%s\n", name, unspec, v4,
               canon4, v6, canon6, byname);
    }
    return 0;
}

/* dlsym returns an untyped pointer, so nothing checks these signatures: they must match what glibc
   passes to a module. This form answers for both families at once, as a linked list of tuples. */
typedef enum nss_status (*byname4)(const char *, struct gaih_addrtuple **, char *, size_t, int *,
                                   int *, int32_t *);
/* One family per call, with the time to live and the canonical name as extra results. */
typedef enum nss_status (*byname3)(const char *, int, struct hostent *, char *, size_t, int *,
                                   int *, int32_t *, char **);
typedef enum nss_status (*byname2)(const char *, int, struct hostent *, char *, size_t, int *,
                                   int *);
/* This form takes no family; the checks below expect IPv4 from it. */
typedef enum nss_status (*byname1)(const char *, struct hostent *, char *, size_t, int *, int *);

/* Failed checks are counted rather than ending the run, so one run reports them all; small_buffers
   turns the count into its result. */
static int failures;

static void expect(int condition, const char *what, size_t size)
{
    if (!condition) {
        printf("FAIL %s at %zu bytes\n", what, size);
        ++failures;
    }
}

/* Every buffer below the size that works answers "try again with a larger one" (the only
 * answer glibc grows it for), leaves errno alone and does not write past its end. */
static int small_buffers(const char *name)
{
    /* The module is loaded directly because the C library's getaddrinfo handles ERANGE itself by
       growing its buffer, which would hide the answers checked here. */
    void *module = dlopen("libnss_tarnwick.so.2", RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        printf("no module: %s\n", dlerror());
        return 1;
    }
    byname4 f4 = (byname4)dlsym(module, "_nss_tarnwick_gethostbyname4_r");
    byname3 f3 = (byname3)dlsym(module, "_nss_tarnwick_gethostbyname3_r");
    byname2 f2 = (byname2)dlsym(module, "_nss_tarnwick_gethostbyname2_r");
    byname1 f1 = (byname1)dlsym(module, "_nss_tarnwick_gethostbyname_r");
    /* All four lookups must be exported, and getcanonname_r must not be: finding it fails the
       check too. */
    if (!f4 || !f3 || !f2 || !f1 || dlsym(module, "_nss_tarnwick_getcanonname_r")) {
        printf("entry points missing or extra\n");
        return 1;
    }
    /* The smallest size at which each entry point succeeded, 0 while none has. Index 0 is
       gethostbyname4_r, 1 is the 3 form, 2 the 2 form and 3 plain gethostbyname_r; status uses the
       same order. */
    size_t worked[4] = {0, 0, 0, 0};
    for (size_t size = 0; size <= 512; ++size) {
        char storage[600];
        /* A known pattern fills the whole array, so a stray write shows. With 8 bytes in front and
           at most 512 for the buffer, at least 80 guard bytes remain behind it. */
        memset(storage, 0x5a, sizeof storage);
        char *buffer = storage + 8;
        int err = 0, herr = 0;
        /* A value no success should leave behind: the tuple check wants 0, so the module must have
           written it. */
        int32_t ttl = 77;
        struct hostent host;
        enum nss_status status[4];
        /* With no tuple handed in, the module has to place the first one in the buffer as well. */
        struct gaih_addrtuple *pat = NULL;
        /* An arbitrary marker: if it has changed after the call, the module let its own errno
           through to the caller. */
        errno = 4242;
        status[0] = f4(name, &pat, buffer, size, &err, &herr, &ttl);
        expect(errno == 4242, "errno kept (4)", size);
        if (status[0] == NSS_STATUS_SUCCESS) {
            /* Exactly two tuples are wanted, IPv4 before IPv6, both with the zero address and the
               name as it was asked. */
            expect(pat && pat->family == AF_INET && pat->next && pat->next->family == AF_INET6 &&
                       !pat->next->next && pat->addr[0] == 0 && pat->next->addr[3] == 0 &&
                       strcmp(pat->name, name) == 0 && ttl == 0,
                   "tuples", size);
        } else {
            /* The error travels through err and herr, not through errno, which must still hold the
               marker. */
            expect(status[0] == NSS_STATUS_TRYAGAIN && err == ERANGE && herr == NETDB_INTERNAL,
                   "too small (4)", size);
        }
        /* The three older forms share the buffer with the call above and with one another, so each
           result has to be checked before the next call overwrites it. */
        for (int i = 1; i < 4; ++i) {
            errno = 4242;
            err = herr = 0;
            char *canon = NULL;
            if (i == 1)
                status[i] = f3(name, AF_INET6, &host, buffer, size, &err, &herr, &ttl, &canon);
            else if (i == 2)
                status[i] = f2(name, AF_INET6, &host, buffer, size, &err, &herr);
            else
                status[i] = f1(name, &host, buffer, size, &err, &herr);
            expect(errno == 4242, "errno kept", size);
            if (status[i] == NSS_STATUS_SUCCESS) {
                const int af = i == 3 ? AF_INET : AF_INET6;
                const unsigned char zero[16] = {0};
                /* One all-zero address and no aliases are wanted; h_length is 4 or 16, so the 16
                   zero bytes cover both. The canonical name must be the very pointer in h_name,
                   not a second copy. */
                expect(host.h_addrtype == af && host.h_addr_list[0] && !host.h_addr_list[1] &&
                           memcmp(host.h_addr_list[0], zero, (size_t)host.h_length) == 0 &&
                           host.h_aliases && !host.h_aliases[0] && strcmp(host.h_name, name) == 0 &&
                           (i != 1 || canon == host.h_name),
                       "hostent", size);
            } else {
                expect(status[i] == NSS_STATUS_TRYAGAIN && err == ERANGE && herr == NETDB_INTERNAL,
                       "too small", size);
            }
        }
        /* Looked at after all four calls, so a write outside the buffer by one of them is reported
           under this size. */
        for (size_t k = 0; k < 8; ++k)
            expect((unsigned char)storage[k] == 0x5a, "no write before the buffer", size);
        for (size_t k = 8 + size; k < sizeof storage; ++k)
            expect((unsigned char)storage[k] == 0x5a, "no write past the buffer", size);
        /* Once a size has worked, a failure at a larger one is an error: success may not come and
           go as the buffer grows. */
        for (int i = 0; i < 4; ++i) {
            if (status[i] == NSS_STATUS_SUCCESS && worked[i] == 0)
                worked[i] = size;
            expect(worked[i] == 0 || status[i] == NSS_STATUS_SUCCESS, "larger works too", size);
        }
    }
    /* Without this a module that always asked for more room would pass the whole loop. */
    for (int i = 0; i < 4; ++i)
        expect(worked[i] > 0, "some size works", 512);

    /* nscd hands in the first tuple and expects it used. */
    struct gaih_addrtuple given;
    /* A pointer that is already set means the first tuple goes into the caller's own struct, and
       the buffer holds just the rest. The call also passes NULL for the time to live, which has to
       be accepted. */
    struct gaih_addrtuple *pat = &given;
    char buffer[512];
    int err = 0, herr = 0;
    expect(f4(name, &pat, buffer, sizeof buffer, &err, &herr, NULL) == NSS_STATUS_SUCCESS &&
               pat == &given && given.family == AF_INET && given.next != NULL,
           "the caller's tuple", sizeof buffer);

    /* Through the C library: a buffer too small is the caller's ERANGE. */
    struct hostent host, *result = NULL;
    int h_error = 0;
    char tiny[8];
    /* Eight bytes cannot hold a host entry, and this function does not grow the buffer itself but
       returns the error to its caller. */
    expect(gethostbyname_r(name, &host, tiny, sizeof tiny, &result, &h_error) == ERANGE,
           "gethostbyname_r's ERANGE", sizeof tiny);
    printf("%s\n", failures == 0 ? "ok" : "failed");
    return failures != 0;
}

/* The list replaced by rename while threads resolve: each answer is the old list's or the
 * new one's, never a failure or a crash. */
static const char *race_name;
/* Four threads add to these while replaced_list reads them. Their sum is also the signal to stop
   swapping, so each lookup has to raise exactly one. */
static atomic_int race_blocked, race_open, race_other;

/* count is a number carried in the pointer itself, not an address, so it is cast back and never
   dereferenced. */
static void *resolve_many(void *count)
{
    for (long i = 0; i < (long)count; ++i) {
        char out[300];
        addresses(race_name, AF_INET, 0, out, sizeof out, NULL, 0);
        if (strcmp(out, "0.0.0.0") == 0)
            atomic_fetch_add(&race_blocked, 1);
        else if (strcmp(out, "127.0.0.8") == 0)
            atomic_fetch_add(&race_open, 1);
        else {
            /* atomic_fetch_add returns the value before the addition, so 0 marks the first
               unexpected answer and just that one is printed. It goes to stderr to keep the result
               line on stdout clear. */
            if (atomic_fetch_add(&race_other, 1) == 0)
                fprintf(stderr, "unexpected answer: %s\n", out);
        }
    }
    return NULL;
}

/* The filler comes first and text last, so a reader must get through the whole file to find the
   entry. 2000 lines such as "filler-000007.example" come to 44,000 bytes. */
static int write_file(const char *path, const char *text, size_t repeat, const char *filler)
{
    FILE *f = fopen(path, "w");
    if (f == NULL)
        return -1;
    for (size_t i = 0; i < repeat; ++i)
        fprintf(f, "%s%06zu.example\n", filler, i);
    fputs(text, f);
    /* Buffered output may first fail when it is flushed, so the result of fclose is the function's
       own. */
    return fclose(f);
}

static int replaced_list(const char *name, const char *list, const char *site)
{
    /* Set before a thread starts, because the workers read it without a lock. */
    race_name = name;
    char with[4096], without[4096];
    /* Both files lie beside the list, so rename stays within one directory and can swap the list
       in a single step. */
    snprintf(with, sizeof with, "%s.with", list);
    snprintf(without, sizeof without, "%s.without", list);
    char line[300];
    snprintf(line, sizeof line, "%s\n", site);
    /* Each of the four threads makes 2500 lookups. */
    enum { threads = 4, total = 10000 };
    pthread_t workers[threads];
    for (long i = 0; i < threads; ++i)
        pthread_create(&workers[i], NULL, resolve_many, (void *)(long)(total / threads));
    /* Both lists span many reads, so a rename lands in the middle of some lookups. */
    unsigned swaps = 0;
    /* Swapping goes on until all 10000 answers are counted, so lists are being replaced for as
       long as lookups run. */
    while (atomic_load(&race_blocked) + atomic_load(&race_open) + atomic_load(&race_other) <
           total) {
        /* Even turns install the list with the site, odd turns the one without it. The rename uses
           up the file, so it is written afresh each turn. */
        const int blocking = swaps++ % 2 == 0;
        const char *path = blocking ? with : without;
        if (write_file(path, blocking ? line : "", 2000, "filler-") != 0 ||
            rename(path, list) != 0) {
            perror("replacing the list");
            return 1;
        }
    }
    /* Joined before the counters are printed, so no thread is still at work on them. */
    for (int i = 0; i < threads; ++i)
        pthread_join(workers[i], NULL);
    /* "mixed" needs more than 10 swaps and answers of both kinds; otherwise the race hardly took
       place and a clean count would prove nothing. A good run prints "answers 10000, other 0,
       swaps mixed". */
    printf("answers %d, other %d, swaps %s\n", atomic_load(&race_blocked) + atomic_load(&race_open),
           atomic_load(&race_other),
           swaps > 10 && atomic_load(&race_blocked) > 0 && atomic_load(&race_open) > 0 ? "mixed"
                                                                                       : "too few");
    return 0;
}

/* The first argument picks the mode, and the mode's result is the exit status: 0 when it ran
   through, 1 when it failed, 2 for a wrong call. */
int main(int argc, char **argv)
{
    /* A program starts in the "C" locale, where the bytes of a non-ASCII name could not be read as
       UTF-8 for AI_IDN. */
    setlocale(LC_ALL, "C.UTF-8");
    if (argc >= 2 && strcmp(argv[1], "lookups") == 0)
        return lookups(argc - 2, argv + 2);
    if (argc == 3 && strcmp(argv[1], "small") == 0)
        return small_buffers(argv[2]);
    if (argc == 5 && strcmp(argv[1], "replaced") == 0)
        return replaced_list(argv[2], argv[3], argv[4]);
    fprintf(stderr,
            "usage: resolver_probe lookups NAME... | small NAME | replaced NAME LIST SITE\n");
    return 2;
}
