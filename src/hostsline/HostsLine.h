// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// One line of a hosts file, read the one way the helper that edits the file and the
// application that reads it both go by. Plain C++ on the standard library alone: the helper
// runs as root.
namespace HostsLine {

// A line as the resolver reads it (hosts(5)): an address, then the names it gives, apart by
// blanks (spaces, tabs, a carriage return); from the first '#' on, a comment.
struct Fields
{
    // Empty on a blank or comment-only line.
    std::string_view address;
    std::vector<std::string_view> names;
    // The text after '#', empty when there is none.
    std::string_view comment;
    bool hasComment = false;
};

// `line` without its line break (a final "\n" or "\r\n" is ignored).
Fields fields(std::string_view line);

// The lines that block a name are "0.0.0.0 <name>": that text whole, one space, no blank
// after the name and no comment, a CRLF line break allowed. Only these are written, found
// and taken out; a line written some other way (another spacing, a second name, a
// comment) blocks its names for the resolver, but it is someone else's, and nothing here
// counts it as a block line.
inline constexpr std::string_view blockAddress = "0.0.0.0";

// The name `line` blocks, as written (any case), when it is a block line; empty when it is
// not. `line` may end in its line break.
std::string_view blockedName(std::string_view line);

// Appends the block line of `name` to `out`, without a line break.
void appendBlockLine(std::string &out, std::string_view name);

// Whether two names are the same host: equal but for the case of ASCII letters, as the
// resolver compares them (no Unicode folding: "\u212A" is no "k").
bool sameName(std::string_view left, std::string_view right);

// Calls visit(line) for each line of `content`, each with its line break ("\n") when it
// has one, so that the pieces make up `content` whole.
template <typename Visit> void forEachLine(std::string_view content, Visit &&visit)
{
    const char *pos = content.data();
    const char *const end = pos + content.size();
    while (pos < end) {
        const char *newline = static_cast<const char *>(std::memchr(pos, '\n', end - pos));
        const char *next = newline ? newline + 1 : end;
        visit(std::string_view(pos, next - pos));
        pos = next;
    }
}

} // namespace HostsLine
