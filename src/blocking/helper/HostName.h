// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <string_view>

namespace HostName {

// Empty when `name` may be blocked, otherwise why not ("contains a space"). Only plain host
// names pass: letter/digit/hyphen labels, at least one dot, ASCII (xn--) form, no IP address
// and no localhost. Upper case passes; hosts lookups ignore case, so callers write it lowered.
std::string refusal(std::string_view name);

// The host a URI names, as it is written ("mirror+http://user@Host:8080/x" gives "Host",
// "http://[::1]/" gives "[::1]"); empty when it names none ("file:/srv", "cdrom:").
std::string_view ofUri(std::string_view uri);

// ASCII letters lowered, in place.
void lower(char *begin, char *end);

// `text` in double quotes with C escapes for quotes, backslashes, control and non-ASCII
// bytes, cut after `limit` bytes so one line on standard error stays readable.
std::string quoted(std::string_view text, std::size_t limit = 80);

} // namespace HostName
