// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BrowserPolicyRecord.h"

#include "Failure.h"
#include "FileWriting.h"
#include "PrivateDirectory.h"

#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

// Lines of a kind not listed here are skipped without an error, so an unknown entry does not stop
// the rest from loading, but the next save drops it.
BrowserPolicyRecord BrowserPolicyRecord::load(const PrivateDirectory &directory)
{
    BrowserPolicyRecord record;
    std::string content;
    if (!FileWriting::readWhole(directory.fd(), fileName, content))
        return record;
    // The views made in the loop point into content, which must stay unchanged until the loop
    // ends. Values are copied into strings before they are stored.
    std::string_view rest = content;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // A last line without a newline is still read: substr(0, npos) takes all that is left, and
        // rest is then emptied to end the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Only the first blank splits, so a value may hold blanks itself: "directory /etc/a b"
        // gives the value "/etc/a b". A line without a blank, such as "firefox", is all kind and
        // has an empty value.
        const std::size_t space = line.find(' ');
        const std::string_view kind = line.substr(0, space);
        const std::string value(space == std::string_view::npos ? "" : line.substr(space + 1));
        if (kind == "directory") {
            record.directories.push_back(value);
        } else if (kind == "file") {
            record.files.push_back(value);
        } else if (kind == "firefox") {
            record.firefox = true;
        } else if (kind == "firefox-created") {
            record.firefoxCreated = true;
        } else if (kind == "firefox-base") {
            record.firefoxBase = value;
        } else if (kind == "firefox-created-object") {
            record.firefoxCreatedObjects.push_back(value);
        } else if (kind == "firefox-previous") {
            // The older form: DNSOverHTTPS alone.
            record.firefoxPrevious.emplace_back("/policies/DNSOverHTTPS", value);
        } else if (kind == "firefox-setting") {
            // "<pointer> <previous JSON>"; pointers hold no blanks.
            const std::size_t split = value.find(' ');
            // For the value "/policies/X {"a": 1}" the pair is "/policies/X" and "{"a": 1}". The
            // second half may hold blanks, as only the first one splits.
            record.firefoxPrevious.emplace_back(
                value.substr(0, split), split == std::string::npos ? "" : value.substr(split + 1));
        }
    }
    // A record of the older form names DNSOverHTTPS only when there was one before.
    if (record.firefox &&
        std::none_of(record.firefoxPrevious.begin(), record.firefoxPrevious.end(),
                     [](const auto &entry) { return entry.first == "/policies/DNSOverHTTPS"; }))
        record.firefoxPrevious.emplace_back("/policies/DNSOverHTTPS", "");
    return record;
}

// Writes the kinds that load understands, one entry a line. No value is escaped, so one holding a
// newline would come back as two lines.
void BrowserPolicyRecord::save(const PrivateDirectory &directory) const
{
    std::string content;
    for (const std::string &created : directories)
        content += "directory " + created + "\n";
    for (const std::string &file : files)
        content += "file " + file + "\n";
    // The other Firefox fields are written only under this flag: while it is false, whatever they
    // hold is lost on saving.
    if (firefox) {
        content += "firefox\n";
        if (firefoxCreated)
            content += "firefox-created\nfirefox-base " + firefoxBase + "\n";
        for (const std::string &created : firefoxCreatedObjects)
            content += "firefox-created-object " + created + "\n";
        // An empty previous value leaves a trailing blank on the line, which load reads back as
        // empty, meaning that the setting did not exist before.
        for (const auto &[pointer, previous] : firefoxPrevious)
            content += "firefox-setting " + pointer + " " + previous + "\n";
    }
    // Nothing to undo means no file at all. ENOENT is accepted because the file may never have
    // been written.
    if (content.empty()) {
        if (unlinkat(directory.fd(), fileName, 0) != 0 && errno != ENOENT)
            throw Failure{EX_IOERR, "cannot remove " + directory.pathOf(fileName) + ": " +
                                        std::strerror(errno)};
        return;
    }
    const std::string_view pieces[] = {content};
    FileWriting::replaceAtomically(directory.fd(), directory.path(), fileName, pieces, 0644);
}
