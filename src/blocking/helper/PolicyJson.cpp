// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PolicyJson.h"

#include <set>
#include <stdexcept>
#include <vector>

namespace PolicyJson {

namespace {

// Printing is recursive: a file of nothing but brackets must not reach the stack's end.
constexpr int maxDepth = 64;

} // namespace

// The checks run inside the parser's callback, while the text is being read, because the finished
// value no longer shows that a key came twice. Whatever goes wrong leaves as a runtime_error with
// one common prefix.
Value parse(std::string_view text)
{
    // A stack with one key set per open object; arrays push nothing. The top is thus the innermost
    // object: {"a":{"a":1}} passes, {"a":1,"a":2} does not.
    std::vector<std::set<std::string>> keys;
    const Value::parser_callback_t check = [&](int depth, Value::parse_event_t event,
                                               Value &parsed) {
        if (depth > maxDepth)
            throw std::runtime_error("nested deeper than " + std::to_string(maxDepth));
        switch (event) {
        case Value::parse_event_t::object_start:
            keys.emplace_back();
            break;
        case Value::parse_event_t::object_end:
            keys.pop_back();
            break;
        case Value::parse_event_t::key:
            // Decoded: "polic\u0069es" and "policies" are one key.
            if (!keys.back().insert(parsed.get<std::string>()).second)
                throw std::runtime_error("the key \"" + parsed.get<std::string>() +
                                         "\" twice in one object");
            break;
        default:
            break;
        }
        // Returning false would silently drop the value from the result.
        return true;
    };
    try {
        // parse_error derives from Value::exception, so its handler must come first. What a
        // handler throws is not caught by those beside it, so the prefix is added once.
        return Value::parse(text.begin(), text.end(), check);
    } catch (const Value::parse_error &error) {
        // "[json.exception.parse_error.101] parse error at line 2, column 3: ..."
        const std::string what = error.what();
        const std::size_t at = what.find(" at line ");
        throw std::runtime_error("is not valid JSON (" +
                                 (at == std::string::npos ? what : what.substr(at + 4)) + ")");
    } catch (const Value::exception &error) {
        throw std::runtime_error("is not valid JSON (" + std::string(error.what()) + ")");
    } catch (const std::runtime_error &error) {
        // The depth and duplicate key errors thrown by the callback end up here.
        throw std::runtime_error("is not valid JSON (" + std::string(error.what()) + ")");
    }
}

std::string serialize(const Value &value)
{
    // dump() throws on a string that is not valid UTF-8, which matters for strings a caller put in
    // itself.
    return value.dump(2) + "\n";
}

} // namespace PolicyJson
