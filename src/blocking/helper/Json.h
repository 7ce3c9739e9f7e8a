// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Just enough JSON to merge one key into a browser's policy file and take it out again:
// strict parsing (RFC 8259), members kept in their order, and strings, numbers and literals
// kept as the exact text they were written in, so that everything else in the file keeps
// its meaning byte for byte.
namespace Json {

struct Value
{
    enum class Kind { Object, Array, Scalar };
    Kind kind = Kind::Scalar;
    // A scalar's source text: a string with its quotes and escapes, a number, a literal.
    std::string text;
    // An object's members (key as source text, quotes included) or an array's elements
    // (keys empty).
    std::vector<std::pair<std::string, std::unique_ptr<Value>>> members;

    static Value object() { return Value{Kind::Object, {}, {}}; }
    static Value scalar(std::string text) { return Value{Kind::Scalar, std::move(text), {}}; }

    bool isObject() const { return kind == Kind::Object; }
    // The member named `key` (compared after decoding), or null.
    Value *member(std::string_view key);
    // Sets (replacing the first of that name) or appends the member `key`.
    void set(std::string_view key, Value value);
    // Removes every member named `key`; whether there was one.
    bool remove(std::string_view key);
};

// Throws std::runtime_error naming the line and what is wrong.
Value parse(std::string_view text);
// Indented by two spaces per level with a final line break; `compact` on one line without.
std::string serialize(const Value &value, bool compact = false);
Value deepCopy(const Value &value);

} // namespace Json
