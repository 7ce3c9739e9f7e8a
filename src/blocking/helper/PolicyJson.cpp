// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PolicyJson.h"

#include <stdexcept>
#include <string>
#include <set>
#include <utility>
#include <vector>

namespace PolicyJson {

namespace {

// Printing is recursive: a file of nothing but brackets must not reach the stack's end.
constexpr int maxDepth = 64;

// Builds the value as it is read. nlohmann's own builder files each member through the
// object's operator[], a linear search in an ordered object: a policy of many keys took
// seconds. Here a member is appended, its key checked against a set of the object's keys.
class Builder : public nlohmann::json_sax<Value>
{
public:
    Value result;
    std::string error;

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t &) override { return add(value); }
    bool string(string_t &value) override { return add(std::move(value)); }
    bool binary(binary_t &) override { return fail("binary data"); }
    bool start_object(std::size_t) override { return open(Value::object()); }
    bool start_array(std::size_t) override { return open(Value::array()); }
    bool end_object() override
    {
        keys_.pop_back();
        open_.pop_back();
        return true;
    }
    bool end_array() override
    {
        open_.pop_back();
        return true;
    }
    bool key(string_t &key) override
    {
        // Decoded: "polic\u0069es" and "policies" are one key.
        if (!keys_.back().insert(key).second)
            return fail("the key \"" + key + "\" twice in one object");
        auto &members = open_.back()->get_ref<Value::object_t &>();
        members.emplace_back(std::move(key), nullptr);
        member_ = &members.back().second;
        return true;
    }
    bool parse_error(std::size_t, const std::string &,
                     const nlohmann::detail::exception &what) override
    {
        // "[json.exception.parse_error.101] parse error at line 2, column 3: ..."
        const std::string text = what.what();
        const std::size_t at = text.find(" at line ");
        return fail(at == std::string::npos ? text : text.substr(at + 4));
    }

private:
    bool fail(std::string why)
    {
        error = std::move(why);
        return false;
    }
    // Where the next value goes: the root, the end of an array, or the member just keyed.
    Value *place(Value value)
    {
        if (open_.empty()) {
            result = std::move(value);
            return &result;
        }
        if (open_.back()->is_array()) {
            open_.back()->push_back(std::move(value));
            return &open_.back()->back();
        }
        *member_ = std::move(value);
        return member_;
    }
    bool add(Value value)
    {
        place(std::move(value));
        return true;
    }
    bool open(Value container)
    {
        if (open_.size() >= maxDepth)
            return fail("nested deeper than " + std::to_string(maxDepth));
        const bool object = container.is_object();
        open_.push_back(place(std::move(container)));
        if (object)
            keys_.emplace_back();
        return true;
    }

    // The containers being read, outermost first; each stays in place while it is open,
    // since only the innermost one grows.
    std::vector<Value *> open_;
    std::vector<std::set<std::string>> keys_;
    Value *member_ = nullptr;
};

} // namespace

Value parse(std::string_view text)
{
    Builder builder;
    if (!Value::sax_parse(text.begin(), text.end(), &builder))
        throw std::runtime_error("is not valid JSON (" + builder.error + ")");
    return std::move(builder.result);
}

std::string serialize(const Value &value)
{
    // dump() throws on a string that is not valid UTF-8, which matters for strings a caller put in
    // itself.
    return value.dump(2) + "\n";
}

} // namespace PolicyJson
