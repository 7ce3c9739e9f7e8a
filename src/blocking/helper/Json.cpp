// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Json.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Json {

namespace {

// Reads JSON by recursive descent into a tree of values and writes such a tree back as text. One
// position moves through the input; each parse step starts at it and leaves it just after what it
// accepted, and the first error throws. Scalars and keys are checked but stored as their source
// text, so keys are decoded only when members are looked up or removed. Layout is not stored: the
// writer makes its own.
constexpr int maxDepth = 256;

class Parser
{
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Value document()
    {
        // A byte order mark is no JSON, but editors write one.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
        // A leading byte order mark is not part of the tree, so it does not come back on
        // serializing.
        Value value = parseValue(0);
        skipSpace();
        if (pos_ != text_.size())
            fail("text after the end of the document");
        return value;
    }

private:
    [[noreturn]] void fail(const std::string &what) const
    {
        std::size_t line = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i)
            line += text_[i] == '\n';
        throw std::runtime_error("line " + std::to_string(line) + ": " + what);
    }

    void skipSpace()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // Gives NUL at the end of the text, so callers can compare without a bounds check.
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    void expect(char c)
    {
        skipSpace();
        if (peek() != c)
            fail(std::string("expected '") + c + "'");
        ++pos_;
    }

    Value parseValue(int depth)
    {
        // Bounds the recursion here, and with it that of write and deepCopy on a parsed tree. The
        // outermost value has depth 0, so depth 256 is still accepted and 257 fails.
        if (depth > maxDepth)
            fail("nested too deeply");
        skipSpace();
        const char c = peek();
        if (c == '{')
            return parseContainer(depth, '}', true);
        if (c == '[')
            return parseContainer(depth, ']', false);
        if (c == '"')
            return Value::scalar(std::string(parseString()));
        const std::size_t start = pos_;
        for (const std::string_view literal : {"true", "false", "null"}) {
            // Compares only a prefix; in "truex" the x stays unread and the caller rejects it as
            // unexpected text.
            if (text_.substr(pos_, literal.size()) == literal) {
                pos_ += literal.size();
                return Value::scalar(std::string(literal));
            }
        }
        // Anything not recognised above ends up here, so a stray character or the end of the text
        // is reported as "expected a value".
        parseNumber();
        return Value::scalar(std::string(text_.substr(start, pos_ - start)));
    }

    Value parseContainer(int depth, char close, bool isObject)
    {
        Value value;
        value.kind = isObject ? Value::Kind::Object : Value::Kind::Array;
        ++pos_;
        skipSpace();
        if (peek() == close) {
            ++pos_;
            return value;
        }
        for (;;) {
            std::string key;
            if (isObject) {
                skipSpace();
                if (peek() != '"')
                    fail("expected a member name");
                key = parseString();
                expect(':');
            }
            value.members.emplace_back(std::move(key),
                                       std::make_unique<Value>(parseValue(depth + 1)));
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                // Goes back to needing a full member, which is why "[1,]" fails: the value parser
                // meets the bracket.
                continue;
            }
            if (peek() == close) {
                ++pos_;
                return value;
            }
            fail(std::string("expected ',' or '") + close + "'");
        }
    }

    std::string_view parseString()
    {
        // The view includes both quotes: for "ab" starting at 5, the closing quote is at 8, the
        // position becomes 9 and the length is 4.
        const std::size_t start = pos_++;
        while (pos_ < text_.size()) {
            // Unsigned, because bytes of UTF-8 text from 0x80 up could otherwise be negative and
            // pass for control characters.
            const unsigned char c = text_[pos_];
            if (c == '"')
                return text_.substr(start, ++pos_ - start);
            if (c < 0x20)
                fail("a control character inside a string");
            if (c == '\\') {
                const char escaped = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
                if (escaped == 'u') {
                    // Four hex digits follow the backslash and the u: with the backslash at 10,
                    // positions 12 to 15 are checked and reading goes on at 16.
                    for (std::size_t i = pos_ + 2; i < pos_ + 6; ++i) {
                        if (i >= text_.size() ||
                            !std::isxdigit(static_cast<unsigned char>(text_[i])))
                            fail("a bad \\u escape");
                    }
                    pos_ += 6;
                    continue;
                }
                if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos ||
                    escaped == '\0')
                    fail("a bad escape");
                // Steps over both characters, so that an escaped quote does not end the string.
                pos_ += 2;
                continue;
            }
            ++pos_;
        }
        fail("a string without its closing quote");
    }

    void parseNumber()
    {
        const auto digits = [&] {
            const std::size_t start = pos_;
            while (std::isdigit(static_cast<unsigned char>(peek())))
                ++pos_;
            return pos_ - start;
        };
        if (peek() == '-')
            ++pos_;
        // A leading zero stands alone: "012" stops after the 0, and the caller rejects the "12"
        // that is left.
        if (peek() == '0')
            ++pos_;
        else if (digits() == 0)
            fail("expected a value");
        if (peek() == '.') {
            ++pos_;
            if (digits() == 0)
                fail("a number without digits after its point");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-')
                ++pos_;
            if (digits() == 0)
                fail("a number without digits in its exponent");
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// A member name's meaning, for comparison; escapes other than the simple ones are kept as
// written, which only makes names that nobody writes that way compare unequal.
std::string decodedKey(std::string_view source)
{
    std::string key;
    // Strips the quotes, so the source must have them. Array elements have empty keys, for which
    // substr(1) throws; member, set and remove are meant for objects.
    const std::string_view inner = source.substr(1, source.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // Skips the backslash and takes the next character at once, so that the second half of an
        // escaped backslash is not read as the start of another escape: a\/b becomes a/b.
        if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] != 'u')
            ++i;
        key += inner[i];
    }
    return key;
}

void write(const Value &value, bool compact, int depth, std::string &out)
{
    if (value.kind == Value::Kind::Scalar) {
        out += value.text;
        return;
    }
    const bool isObject = value.isObject();
    out += isObject ? '{' : '[';
    if (value.members.empty()) {
        out += isObject ? '}' : ']';
        return;
    }
    // Members of the outermost container get 2 spaces and those one level down get 4; the closing
    // bracket lines up with its container, at 2 * depth.
    const std::string indent = compact ? "" : "\n" + std::string(2 * (depth + 1), ' ');
    bool first = true;
    for (const auto &[key, member] : value.members) {
        if (!first)
            out += ',';
        first = false;
        out += indent;
        if (isObject) {
            out += key;
            out += compact ? ":" : ": ";
        }
        write(*member, compact, depth + 1, out);
    }
    out += compact ? "" : "\n" + std::string(2 * depth, ' ');
    out += isObject ? '}' : ']';
}

} // namespace

// Returns the first match when a name occurs twice. The value is on the heap, so the pointer
// survives the adding of members but not the removal of this one.
Value *Value::member(std::string_view key)
{
    for (auto &[name, value] : members) {
        if (decodedKey(name) == key)
            return value.get();
    }
    return nullptr;
}

void Value::set(std::string_view key, Value value)
{
    if (Value *existing = member(key)) {
        *existing = std::move(value);
        return;
    }
    // The key is quoted but not escaped, so it must hold no quote, backslash or control character.
    // An existing member, by contrast, keeps its place and its key as written.
    members.emplace_back("\"" + std::string(key) + "\"", std::make_unique<Value>(std::move(value)));
}

bool Value::remove(std::string_view key)
{
    const std::size_t before = members.size();
    std::erase_if(members, [&](const auto &member) { return decodedKey(member.first) == key; });
    return members.size() != before;
}

Value parse(std::string_view text)
{
    // The tree holds its own copies of the text, so the input may go away afterwards.
    return Parser(text).document();
}

std::string serialize(const Value &value, bool compact)
{
    std::string out;
    write(value, compact, 0, out);
    if (!compact)
        out += '\n';
    return out;
}

// Members are held by unique_ptr, which rules out plain copying; each level is cloned so that
// changes to the copy do not reach the original.
Value deepCopy(const Value &value)
{
    Value copy{value.kind, value.text, {}};
    for (const auto &[key, member] : value.members)
        copy.members.emplace_back(key, std::make_unique<Value>(deepCopy(*member)));
    return copy;
}

} // namespace Json
