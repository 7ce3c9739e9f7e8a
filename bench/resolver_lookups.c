/* SPDX-FileCopyrightText: 2026 Tarnwick contributors
 * SPDX-License-Identifier: GPL-3.0-or-later */

/* Resolves one name COUNT times with getaddrinfo (AF_UNSPEC, as browsers ask) and prints
 * the mean time of one lookup in microseconds and what the last one answered. */

#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: resolver_lookups NAME COUNT\n");
        return 2;
    }
    const long count = strtol(argv[2], NULL, 10);
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    int status = 0;
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (long i = 0; i < count; ++i) {
        struct addrinfo *result = NULL;
        status = getaddrinfo(argv[1], NULL, &hints, &result);
        if (status == 0)
            freeaddrinfo(result);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double us =
        ((double)(end.tv_sec - start.tv_sec) * 1e9 + (double)(end.tv_nsec - start.tv_nsec)) / 1e3 /
        (double)count;
    printf("%.3f %s\n", us, status == 0 ? "found" : "none");
    return 0;
}
