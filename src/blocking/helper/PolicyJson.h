// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// Browser policy files as JSON (nlohmann's, members kept in their order), read strictly:
// what one browser reads one way and another reader another way must not pass. Refused
// with std::runtime_error("is not valid JSON (<line and why>)"): anything not RFC 8259 JSON,
// invalid UTF-8, a key twice in one object (also when written with different escapes), and nesting
// past a depth no policy needs.
namespace PolicyJson {

using Value = nlohmann::ordered_json;

// Larger policy files are refused before they are read.
constexpr std::size_t maxFileBytes = 1024 * 1024;

Value parse(std::string_view text);
// Indented by two spaces per level, with a final line break.
std::string serialize(const Value &value);

} // namespace PolicyJson
