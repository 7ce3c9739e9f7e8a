// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HostsEdit.h"

#include "HostName.h"
#include "HostsLine.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace HostsEdit {

namespace {

// `name` in lower case: the view itself when it has no upper-case letter, else a copy in
// `buffer`.
std::string_view lowered(std::string_view name, std::string &buffer)
{
    // Avoids a copy for names already in lower case. Otherwise the result points into `buffer` and
    // holds until the next call that uses the same buffer.
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (std::none_of(name.begin(), name.end(), upper))
        return name;
    buffer.assign(name);
    HostName::lower(buffer.data(), buffer.data() + buffer.size());
    return buffer;
}

// Calls `visit(begin, end, name)` for every line, `end` just past its line break, `name` the
// name its block line blocks, empty when it is no block line.
template <typename Visit> void forEachLine(std::string_view content, Visit &&visit)
{
    HostsLine::forEachLine(content, [&](std::string_view line) {
        visit(line.data(), line.data() + line.size(), HostsLine::blockedName(line));
    });
}

} // namespace

// Starts from the set of wanted names, strikes out those the content already blocks, and writes
// lines for the rest. `addedNames` points to the same characters as `names`, so these must outlive
// it. When it returns false, `added` is not touched and may hold old text.
bool block(std::string_view content, const std::vector<std::string_view> &names, std::string &added,
           std::vector<std::string_view> &addedNames)
{
    NameSet missing(names.begin(), names.end());
    std::string buffer;
    forEachLine(content, [&](const char *, const char *, std::string_view name) {
        if (!name.empty())
            missing.erase(lowered(name, buffer));
    });
    addedNames.clear();
    if (missing.empty())
        return false;

    // The first line decides for the file. The test for a position above 0 keeps a break at the
    // very start from looking at the byte before the content.
    const std::size_t firstBreak = content.find('\n');
    const bool crlf =
        firstBreak != std::string_view::npos && firstBreak > 0 && content[firstBreak - 1] == '\r';
    const std::string_view lineBreak = crlf ? "\r\n" : "\n";

    added.clear();
    // An estimate to save reallocations; a longer line still fits, as the string grows.
    added.reserve(2 + missing.size() * (HostsLine::blockAddress.size() + 3 + 64));
    // The last line must be ended first, or our first entry would be joined to it. If the content
    // stops at '\r', the '\n' alone completes the break.
    if (!content.empty() && content.back() != '\n')
        added.append(content.back() == '\r' ? "\n" : lineBreak);
    // Walks `names` and not the set, which has no order of its own.
    for (const std::string_view name : names) {
        // Erasing keeps a name given twice to one line.
        if (missing.erase(name) == 0)
            continue;
        HostsLine::appendBlockLine(added, name);
        addedNames.push_back(name);
        added.append(lineBreak);
    }
    return true;
}

// Removed lines are left out by noting the stretches between them: `keptFrom` marks where the
// current stretch begins. With lines A, B, C and B removed, `kept` gets A, then C.
bool unblock(std::string_view content, const NameSet &names, std::vector<std::string_view> &kept,
             bool onePerName)
{
    // With one line per name, the first pass picks it: the first exact line, else the first.
    std::unordered_map<std::string_view, std::pair<const char *, bool>> chosen;
    std::string buffer;
    if (onePerName) {
        forEachLine(content, [&](const char *begin, const char *, std::string_view name) {
            if (name.empty())
                return;
            const std::string_view key = lowered(name, buffer);
            const auto found = names.find(key);
            if (found == names.end())
                return;
            const bool exact = name == *found;
            // The key is the view from `names`, because `key` may point into `buffer`, which the
            // next line overwrites.
            auto [pick, fresh] = chosen.try_emplace(*found, begin, exact);
            // For "Ads.example", "ads.example", "ads.example", the first line is picked, then
            // gives way to the second, which is exact; the third changes nothing.
            if (!fresh && exact && !pick->second.second)
                pick->second = {begin, true};
        });
    }
    kept.clear();
    bool removed = false;
    const char *keptFrom = content.data();
    forEachLine(content, [&](const char *begin, const char *next, std::string_view name) {
        if (name.empty())
            return;
        const std::string_view key = lowered(name, buffer);
        if (!names.contains(key))
            return;
        if (onePerName) {
            // Both passes walk the same content, so the address where a line begins identifies it.
            const auto pick = chosen.find(key);
            if (pick == chosen.end() || pick->second.first != begin)
                return;
        }
        removed = true;
        // Two removed lines in a row have nothing between them, and no empty piece is added.
        if (begin != keptFrom)
            kept.emplace_back(keptFrom, begin - keptFrom);
        keptFrom = next;
    });
    // The rest after the last removed line, or the whole content when nothing was removed.
    const char *end = content.data() + content.size();
    if (keptFrom != end)
        kept.emplace_back(keptFrom, end - keptFrom);
    return removed;
}

// The views returned come from `names`, not from `content` or `buffer`, so they stay valid as long
// as the caller's names do.
NameSet present(std::string_view content, const NameSet &names)
{
    NameSet found;
    std::string buffer;
    forEachLine(content, [&](const char *, const char *, std::string_view name) {
        if (name.empty())
            return;
        if (const auto match = names.find(lowered(name, buffer)); match != names.end())
            found.insert(*match);
    });
    return found;
}

} // namespace HostsEdit
