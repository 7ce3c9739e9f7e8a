// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <string_view>
#include <vector>

// The site names on standard input, one per line, bounded in bytes and in names. Input
// that passes a bound or holds a line that is no host name throws Failure (EX_DATAERR)
// before anything changes.
namespace NameInput {

constexpr std::size_t maxInputBytes = 8 * 1024 * 1024;
constexpr std::size_t maxNames = 100000;

std::string read();
// Checks every line and lowers it in place; the views point into `input`.
std::vector<std::string_view> parse(std::string &input);

} // namespace NameInput
