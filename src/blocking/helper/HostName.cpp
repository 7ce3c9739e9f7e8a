// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HostName.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

namespace HostName {

namespace {

// Compares ASCII ranges directly, so the locale has no say. As `c` is unsigned, bytes from 0x80 up
// fall outside all three ranges.
bool isLetterOrDigit(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// The sizes must match first, because `std::equal` reads as many characters of "localhost" as the
// label has. Setting bit 0x20 folds case: 'L' (0x4c) becomes 'l' (0x6c).
bool isLocalhost(std::string_view label)
{
    constexpr std::string_view localhost = "localhost";
    return label.size() == localhost.size() &&
           std::equal(label.begin(), label.end(), localhost.begin(),
                      [](char a, char b) { return (a | 0x20) == b; });
}

// Expects a byte that `refusal` has rejected. The named cases come before the ranges, or a tab
// would be reported as a mere control character, as a line feed is. What is left is printable and
// shown as it is: '_' gives "contains '_'".
std::string badByte(unsigned char c)
{
    switch (c) {
    case ' ':
        return "contains a space";
    case '\0':
        return "contains a NUL byte";
    case '\r':
        return "contains a carriage return";
    case '\t':
        return "contains a tab";
    default:
        break;
    }
    if (c < 0x20 || c == 0x7f)
        return "contains a control character";
    if (c >= 0x80)
        return "contains a non-ASCII byte (write internationalised names in their xn-- form)";
    return std::string("contains '") + char(c) + "'";
}

} // namespace

// The order matters: once the byte check has passed, the later steps deal with letters, digits,
// hyphens and dots alone. The first rule broken gives the answer.
std::string refusal(std::string_view name)
{
    if (name.empty())
        return "is empty";
    for (const char c : name) {
        if (!isLetterOrDigit(c) && c != '-' && c != '.')
            return badByte(static_cast<unsigned char>(c));
    }
    if (name.size() > 253)
        return "is longer than 253 characters";
    if (name.front() == '.')
        return "starts with a dot";
    if (name.back() == '.')
        return "ends with a dot";

    std::string_view last;
    // Start of the current label. It stays 0 until a dot is passed, which is how a name without
    // one is recognised after the loop.
    std::size_t start = 0;
    for (;;) {
        // Since a trailing dot was refused above, `start` is inside the name on each round. "a..b"
        // gives the labels "a" and "", and is refused at the second.
        const std::size_t dot = name.find('.', start);
        const std::string_view label =
            name.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (label.empty())
            return "has an empty label";
        if (label.size() > 63)
            return "has a label longer than 63 characters";
        // `front` and `back` need a label that is not empty, which the check above ensures.
        if (label.front() == '-' || label.back() == '-')
            return "has a label that starts or ends with a hyphen";
        // Tested on each label, so "localhost.example" is refused too, and plain "localhost" gets
        // this reason and not the one about the missing dot.
        if (isLocalhost(label))
            return "is a localhost name";
        if (dot == std::string_view::npos) {
            last = label;
            break;
        }
        start = dot + 1;
    }
    if (start == 0)
        return "has no dot";
    // Resolvers read a numeric last label, or any form inet_aton takes ("1.0x1"), as an
    // address: such a line would not block a name.
    if (std::all_of(last.begin(), last.end(), isDigit))
        return "is an IP address";
    // `inet_aton` needs a terminated string, hence the copy. "1.0x1" gets this far because "0x1"
    // is not all digits, and is caught here as 1.0.0.1.
    in_addr address;
    if (inet_aton(std::string(name).c_str(), &address) != 0)
        return "is an IP address";
    return {};
}

// The range test is needed because setting 0x20 would alter other bytes, '[' into '{' for one.
void lower(char *begin, char *end)
{
    for (char *c = begin; c != end; ++c) {
        if (*c >= 'A' && *c <= 'Z')
            *c = static_cast<char>(*c | 0x20);
    }
}

std::string quoted(std::string_view text, std::size_t limit)
{
    std::string out = "\"";
    // `limit` counts bytes of `text`, not of the result, where one byte may take four characters.
    for (const char c : text.substr(0, limit)) {
        // Unsigned, so that 0xc3 prints as "\xc3"; a negative char would be widened to more
        // digits.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (byte < 0x20 || byte >= 0x7f) {
                // Room for a backslash, 'x', two hex digits and the terminating NUL.
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    if (text.size() > limit)
        out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string_view ofUri(std::string_view uri)
{
    const std::size_t scheme = uri.find("://");
    if (scheme == std::string_view::npos)
        return {};
    // "mirror+http://", "tor+https://" and the like name their host alike.
    std::string_view host = uri.substr(scheme + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos)
        host = host.substr(at + 1);
    // A bracketed IPv6 address has colons of its own; cutting "[::1]" at the first would leave
    // "[".
    if (!host.starts_with('['))
        host = host.substr(0, host.find(':'));
    return host;
}

} // namespace HostName
