// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HostsLine.h"

#include <algorithm>

namespace HostsLine {

namespace {

// What the C library's isspace() takes, the line break aside: glibc splits a hosts line so.
constexpr std::string_view blanks = " \t\r\v\f";

// Takes off one '\n' at most; a '\r' before it stays, for fields() to split at as a blank and
// blockedName() to strip itself.
constexpr std::string_view withoutBreak(std::string_view line)
{
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    return line;
}

constexpr char lowered(char c)
{
    // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61); bytes outside A to Z, UTF-8 ones
    // included, pass unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

} // namespace

// The views returned point into the caller's text, which must outlive them.
Fields fields(std::string_view line)
{
    Fields found;
    line = withoutBreak(line);
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
        found.comment = line.substr(hash + 1);
        found.hasComment = true;
        line = line.substr(0, hash);
    }
    std::size_t pos = 0;
    while ((pos = line.find_first_not_of(blanks, pos)) != std::string_view::npos) {
        // A last field with no blank after it gives npos, which min() brings down to the line's
        // end.
        const std::size_t end = std::min(line.find_first_of(blanks, pos), line.size());
        const std::string_view field = line.substr(pos, end - pos);
        if (found.address.empty())
            found.address = field;
        else
            found.names.push_back(field);
        pos = end;
    }
    return found;
}

std::string_view blockedName(std::string_view line)
{
    line = withoutBreak(line);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    if (line.size() <= blockAddress.size() + 1 || !line.starts_with(blockAddress) ||
        line[blockAddress.size()] != ' ')
        return {};
    const std::string_view name = line.substr(blockAddress.size() + 1);
    if (name.find_first_of(blanks) != std::string_view::npos ||
        name.find('#') != std::string_view::npos)
        return {};
    return name;
}

void appendBlockLine(std::string &out, std::string_view name)
{
    // The name goes in unchecked; with a blank or '#' in it, blockedName() would not recognise the
    // line.
    out.append(blockAddress);
    out.push_back(' ');
    out.append(name);
}

bool sameName(std::string_view left, std::string_view right)
{
    // Equal sizes must come first, as std::equal reads as many bytes of `right` as `left` has.
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](char a, char b) { return lowered(a) == lowered(b); });
}

} // namespace HostsLine
