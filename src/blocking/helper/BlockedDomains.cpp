// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BlockedDomains.h"

#include "FileWriting.h"

// Keeps one text file of names, one a line, in a directory held open by directory_. write() first
// asks holds(), which compares the file with the text contentOf() builds, and replaces it only on
// a difference.
BlockedDomains::BlockedDomains(const std::string &directoryPath) : directory_(directoryPath, 0755)
{}

std::string BlockedDomains::contentOf(const std::vector<std::string_view> &names)
{
    std::string content;
    for (const std::string_view name : names) {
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
           current == contentOf(names);
}

void BlockedDomains::write(const std::vector<std::string_view> &names) const
{
    // The comparison is byte for byte: the same names in another order count as a change.
    if (holds(names))
        return;
    const std::string content = contentOf(names);
    const std::string_view pieces[] = {content};
    FileWriting::replaceAtomically(directory_.fd(), directory_.path(), fileName, pieces, 0644);
}

void BlockedDomains::removeStaleTemporaries() const
{
    FileWriting::removeStale(directory_.fd(), fileName);
}
