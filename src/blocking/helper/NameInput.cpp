// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NameInput.h"

#include "Failure.h"
#include "HostName.h"

#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace NameInput {

std::string read()
{
    std::string input;
    struct stat status;
    // For a regular file the buffer gets one byte more than its size: a 100-byte file gets 101, so
    // the read that finds the end still has room and nothing grows.
    const bool sized = fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode);
    // One byte over the bound tells that the input goes past it.
    input.resize(sized ? std::min<std::size_t>(status.st_size + 1, maxInputBytes + 1) : 65536);
    std::size_t filled = 0;
    for (;;) {
        // A full buffer must grow before the next read: asking for zero bytes would return 0 and
        // pass for the end of input.
        if (filled == input.size()) {
            if (filled > maxInputBytes)
                throw Failure{EX_DATAERR, "more than 8 MiB on standard input; nothing changed"};
            input.resize(std::min(input.size() * 2, maxInputBytes + 1));
        }
        const ssize_t got = ::read(STDIN_FILENO, input.data() + filled, input.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Failure{EX_IOERR,
                          std::string("cannot read standard input: ") + std::strerror(errno)};
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > maxInputBytes)
        throw Failure{EX_DATAERR, "more than 8 MiB on standard input; nothing changed"};
    input.resize(filled);
    return input;
}

// The views returned point into `input`, which is lower-cased in place, so it must outlive them
// unchanged. Empty input gives no names.
std::vector<std::string_view> parse(std::string &input)
{
    std::vector<std::string_view> names;
    char *pos = input.data();
    char *const end = pos + input.size();
    while (pos < end) {
        char *newline = static_cast<char *>(std::memchr(pos, '\n', end - pos));
        char *lineEnd = newline ? newline : end;
        if (names.size() == maxNames)
            throw Failure{EX_DATAERR, "more than " + std::to_string(maxNames) +
                                          " names on standard input; nothing changed"};
        const std::string_view line(pos, lineEnd - pos);
        // Each earlier line added exactly one name, so the count plus one is this line's number.
        if (const std::string why = HostName::refusal(line); !why.empty())
            throw Failure{EX_DATAERR, "line " + std::to_string(names.size() + 1) + ": " +
                                          HostName::quoted(line) + " " + why + "; nothing changed"};
        // Changes the bytes `line` views, so it comes after the refusal, whose message quotes the
        // line as written.
        HostName::lower(pos, lineEnd);
        names.push_back(line);
        // "a\nb" and "a\nb\n" both give two lines: a final line break starts no further one.
        pos = newline ? newline + 1 : end;
    }
    return names;
}

} // namespace NameInput
