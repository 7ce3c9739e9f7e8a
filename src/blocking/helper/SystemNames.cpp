// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SystemNames.h"

#include "HostName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Sources files are small; a larger one is not read at all rather than read slowly as root.
constexpr std::size_t maxSourcesBytes = 1024 * 1024;

// Gives an empty string for a file that is missing, unreadable, too large or not a regular file;
// callers cannot tell these from an empty file.
std::string readSmallFile(const std::string &path)
{
    std::string content;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before the regular file check
    // could turn it down.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return content;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::size_t>(status.st_size) <= maxSourcesBytes) {
        content.resize(static_cast<std::size_t>(status.st_size));
        const ssize_t got = read(fd, content.data(), content.size());
        // Cut to the bytes that arrived, so no zero bytes are left at the end; a failed read gives
        // an empty string.
        content.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    close(fd);
    return content;
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    HostName::lower(out.data(), out.data() + out.size());
    return out;
}

// The words are views into `line`, so its text must outlive them.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> found;
    std::size_t pos = 0;
    while ((pos = line.find_first_not_of(" \t\r\n", pos)) != std::string_view::npos) {
        const std::size_t end = line.find_first_of(" \t\r\n", pos);
        // For the last word `end` is npos: substr() then takes the rest, and the next search from
        // npos ends the loop.
        found.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return found;
}

template <typename Visit> void forEachLine(std::string_view content, Visit &&visit)
{
    // Empty lines are visited, but a final line break adds none: "a\n\nb\n" gives "a", "" and "b".
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        visit(content.substr(0, end));
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    }
}

} // namespace

// The host names come first because the hosts file lines are matched against them. Names go in
// lower case, as refusal() compares them exactly.
SystemNames::SystemNames(const std::string &root, std::string_view hostsContent)
{
    char host[HOST_NAME_MAX + 1] = {};
    // The last byte of the zeroed array is kept out of the call, so the name stays terminated even
    // if it was cut to fit.
    if (gethostname(host, sizeof host - 1) == 0 && host[0])
        hostNames_.insert(lowered(host));
    for (const std::string_view word : words(readSmallFile(root + "/etc/hostname")))
        hostNames_.insert(lowered(word));
    // The names the hosts file gives this machine: every name on a line with its host name.
    std::set<std::string, std::less<>> more;
    forEachLine(hostsContent, [&](std::string_view line) {
        line = line.substr(0, line.find('#'));
        const std::vector<std::string_view> fields = words(line);
        // The first field is the address, so a line needs two fields to name anything.
        if (fields.size() < 2)
            return;
        const bool ours = std::any_of(fields.begin() + 1, fields.end(), [&](std::string_view f) {
            return hostNames_.contains(lowered(f));
        });
        if (ours)
            std::transform(fields.begin() + 1, fields.end(), std::inserter(more, more.end()),
                           lowered);
    });
    hostNames_.merge(more);

    const std::string list = root + "/etc/apt/sources.list";
    readOneLineSources(readSmallFile(list), list);
    const std::string directory = root + "/etc/apt/sources.list.d";
    DIR *dir = opendir(directory.c_str());
    if (!dir)
        return;
    // Names are copied because a later readdir() may overwrite the entry they sit in.
    std::vector<std::string> files;
    while (const dirent *entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.ends_with(".list") || name.ends_with(".sources"))
            files.emplace_back(name);
    }
    closedir(dir);
    for (const std::string &name : files) {
        const std::string path = directory + "/" + name;
        const std::string content = readSmallFile(path);
        if (name.ends_with(".list")) {
            readOneLineSources(content, path);
            continue;
        }
        // deb822: "URIs:" with one or more URIs, continued on lines that start with a blank.
        bool inUris = false;
        forEachLine(content, [&](std::string_view line) {
            if (line.starts_with('#'))
                return;
            const bool continued = line.starts_with(' ') || line.starts_with('\t');
            if (!continued) {
                const std::size_t colon = line.find(':');
                inUris =
                    colon != std::string_view::npos && lowered(line.substr(0, colon)) == "uris";
                if (!inUris)
                    return;
                // From here a first line and a continued one look alike: only URIs are left.
                line = line.substr(colon + 1);
            } else if (!inUris) {
                return;
            }
            for (const std::string_view uri : words(line))
                addSourceHost(uri, path);
        });
    }
}

void SystemNames::readOneLineSources(std::string_view content, const std::string &path)
{
    forEachLine(content, [&](std::string_view line) {
        const std::vector<std::string_view> fields = words(line.substr(0, line.find('#')));
        if (fields.empty() || (fields[0] != "deb" && fields[0] != "deb-src"))
            return;
        std::size_t next = 1;
        // Options in brackets, which may hold spaces: "[ arch=amd64 signed-by=... ]".
        if (next < fields.size() && fields[next].starts_with('[')) {
            while (next < fields.size() && !fields[next].ends_with(']'))
                ++next;
            ++next;
        }
        if (next < fields.size())
            addSourceHost(fields[next], path);
    });
}

void SystemNames::addSourceHost(std::string_view uri, const std::string &file)
{
    const std::size_t scheme = uri.find("://");
    if (scheme == std::string_view::npos)
        return;
    // "mirror+http://", "tor+https://" and the like name their host alike.
    std::string_view host = uri.substr(scheme + 3);
    host = host.substr(0, host.find('/'));
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos)
        host = host.substr(at + 1);
    // A bracketed IPv6 address holds colons of its own, so it is not cut at the first one.
    if (!host.starts_with('['))
        host = host.substr(0, host.find(':'));
    if (!host.empty())
        sourceHosts_.emplace(lowered(host), file);
}

std::string SystemNames::refusal(std::string_view name) const
{
    std::size_t start = 0;
    for (;;) {
        // Compares whole labels: "a.localhost" is tried as "a", then "localhost", and refused,
        // while "mylocalhost" passes this test.
        const std::size_t dot = name.find('.', start);
        if (name.substr(start, dot == std::string_view::npos ? dot : dot - start) == "localhost")
            return "is a localhost name";
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    // Here and below the whole name must match, so a name under a listed host is not refused.
    if (hostNames_.contains(name))
        return "is this machine's own name";
    if (const auto found = sourceHosts_.find(name); found != sourceHosts_.end())
        return "is a host of the package sources in " + found->second;
    return {};
}
