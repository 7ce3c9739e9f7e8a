// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BlockedDomains.h"

#include "BlockedList.h"
#include "Failure.h"
#include "FileWriting.h"
#include "HostName.h"

#include <sysexits.h>

#include <algorithm>

// Every name at its longest fits: the count alone bounds the size.
static_assert(TARNWICK_LIST_MAX_BYTES >=
              TARNWICK_LIST_MAX_NAMES * (TARNWICK_LIST_NAME_MAX_BYTES + 1L));

BlockedDomains::BlockedDomains(const std::string &directoryPath) : directory_(directoryPath, 0755)
{}

// The result holds views, not copies, so the text behind the names must outlive it.
std::vector<std::string_view> BlockedDomains::sorted(const std::vector<std::string_view> &names)
{
    std::vector<std::string_view> list(names);
    // Sorting has to come first, as std::unique drops only neighbours that are equal: b.org,
    // a.org, b.org becomes a.org, b.org.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// Every name ends in a newline, the last one included, and an empty list gives empty content. Both
// holds and write compare files with this exact text, so changing the form makes existing lists
// count as different.
std::string BlockedDomains::contentOf(const std::vector<std::string_view> &list)
{
    std::string content;
    for (const std::string_view name : list) {
        content += name;
        content += '\n';
    }
    return content;
}

bool BlockedDomains::holds(const std::vector<std::string_view> &names) const
{
    std::string current;
    // Anything but a regular file (a link, a FIFO) is unreadable here and gets replaced.
    return FileWriting::readWhole(directory_.fd(), fileName, current) &&
           current == contentOf(sorted(names));
}

void BlockedDomains::write(const std::vector<std::string_view> &names) const
{
    // The limit below is tested on this list, so a name given twice counts once towards it.
    const std::vector<std::string_view> list = sorted(names);
    const std::string path = directory_.path() + "/" + fileName;
    if (list.size() > TARNWICK_LIST_MAX_NAMES)
        throw Failure{EX_DATAERR, "cannot write " + path + ": " + std::to_string(list.size()) +
                                      " sites are more than the " +
                                      std::to_string(TARNWICK_LIST_MAX_NAMES) +
                                      " the resolver module reads"};
    // The module's own rule decides. HostName::refusal only supplies the wording, and when it
    // finds nothing to object to, the message blames the case of the letters. The first bad name
    // stops the whole write.
    for (const std::string_view name : list) {
        if (!tarnwick_list_name_sound(name.data(), name.size())) {
            const std::string refusal = HostName::refusal(name);
            throw Failure{EX_DATAERR, "cannot write " + path + ": " + HostName::quoted(name) + " " +
                                          (refusal.empty() ? "is not in lower case" : refusal) +
                                          ", which the resolver module refuses"};
        }
    }
    const std::string content = contentOf(list);
    // The module's own check of what it will read, so that it never meets a list it refuses.
    size_t line = 0;
    if (tarnwick_list_check_format(content.data(), content.size(), &line) != TARNWICK_LIST_SOUND)
        throw Failure{EX_SOFTWARE, "cannot write " + path + ": line " + std::to_string(line) +
                                       " would be refused by the resolver module"};
    // Comes after the checks, so a list that breaks the rules fails even if the file already holds
    // it. When the bytes match, the file is left untouched rather than replaced by an equal one.
    std::string current;
    if (FileWriting::readWhole(directory_.fd(), fileName, current) && current == content)
        return;
    const std::string_view pieces[] = {content};
    FileWriting::replaceAtomically(directory_.fd(), directory_.path(), fileName, pieces, 0644);
}

void BlockedDomains::removeStaleTemporaries() const
{
    FileWriting::removeStale(directory_.fd(), fileName);
}
