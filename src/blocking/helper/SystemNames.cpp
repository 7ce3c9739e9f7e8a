// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SystemNames.h"

#include "AptConfig.h"
#include "HostName.h"
#include "HostsLine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Sources files and mirror lists are small; a larger one is not read at all rather than
// read slowly as root.
constexpr std::size_t maxSourcesBytes = 1024 * 1024;

// Only root's word counts (or, in a run without root, the runner's own): a file or folder
// another user may write (a mirror list named from a home folder) would let that user make
// any site one that a block leaves open.
bool onlyRootWrites(const struct stat &status)
{
    // An owner or group passes if it is 0 or the process's own effective id. A group-writable file
    // is accepted only when that group passes too: root:root with mode 0664 is read, while 0666 is
    // refused whoever owns it.
    const auto ours = [](auto id, auto own) { return id == 0 || id == own; };
    return ours(status.st_uid, geteuid()) && (status.st_mode & S_IWOTH) == 0 &&
           ((status.st_mode & S_IWGRP) == 0 || ours(status.st_gid, getegid()));
}

// Missing, refused, oversized and unreadable files all come back as an empty string, so callers
// see no sources in them and carry on.
std::string readSmallFile(const std::string &path)
{
    std::string content;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO. The checks
    // below use this descriptor, so what they judge is the very file that is read, even if the
    // path is replaced meanwhile.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return content;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && onlyRootWrites(status) &&
        static_cast<std::size_t>(status.st_size) <= maxSourcesBytes) {
        content.resize(static_cast<std::size_t>(status.st_size));
        const ssize_t got = read(fd, content.data(), content.size());
        // A short read keeps only the bytes that arrived, and a failed one (-1) leaves the string
        // empty, not full of zero bytes.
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

// Splits at runs of blanks, so no word is empty. The words are views into the characters of
// `line`, not copies.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> found;
    std::size_t pos = 0;
    while ((pos = line.find_first_not_of(" \t\r\n", pos)) != std::string_view::npos) {
        const std::size_t end = line.find_first_of(" \t\r\n", pos);
        found.push_back(line.substr(pos, end - pos));
        // After the last word `end` is npos, and the next search from there finds nothing, which
        // ends the loop.
        pos = end;
    }
    return found;
}

// Visits empty lines too, and a last line that lacks its newline: "a\n\nb" gives "a", "" and "b",
// while "a\n" gives "a" alone.
template <typename Visit> void forEachLine(std::string_view content, Visit &&visit)
{
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        visit(content.substr(0, end));
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    }
}

} // namespace

SystemNames::SystemNames(const std::string &root, std::string_view hostsContent) : root_(root)
{
    std::set<std::string, std::less<>> own;
    // Zeroed, and offered to gethostname one byte short, so the name stays terminated even if it
    // is cut.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0])
        own.insert(lowered(host));
    for (const std::string_view word : words(readSmallFile(root + "/etc/hostname")))
        own.insert(lowered(word));
    // The names the hosts file gives this machine: every name on a line with its host name.
    std::set<std::string, std::less<>> more;
    // Matches go to `more`, not to `own`, so aliases don't chain. With `own` holding "box", a line
    // naming "box box.lan" adds "box.lan", but a later line naming "box.lan nas" doesn't bring in
    // "nas".
    HostsLine::forEachLine(hostsContent, [&](std::string_view line) {
        const std::vector<std::string_view> names = HostsLine::fields(line).names;
        const bool ours = std::any_of(names.begin(), names.end(),
                                      [&](std::string_view n) { return own.contains(lowered(n)); });
        if (ours)
            std::transform(names.begin(), names.end(), std::inserter(more, more.end()), lowered);
    });
    own.merge(more);
    for (const std::string &name : own)
        addNeeded(name, "this machine's own name");

    // Where apt reads its sources, and the usual places too: a name there is kept even
    // when apt is pointed elsewhere, or its configuration cannot be read.
    const AptConfig apt(root);
    aptProblem_ = apt.problem();
    // Sets, so that a path apt's configuration repeats word for word is read once.
    std::set<std::string> lists = {root + "/etc/apt/sources.list"};
    std::set<std::string> directories = {root + "/etc/apt/sources.list.d"};
    if (const std::string path = apt.path("Dir::Etc::sourcelist"); !path.empty())
        lists.insert(path);
    if (const std::string path = apt.path("Dir::Etc::sourceparts"); !path.empty())
        directories.insert(path);
    for (const std::string &list : lists)
        readOneLineSources(readSmallFile(list), list);
    for (const std::string &directory : directories)
        readSourceParts(directory);
    // Added last: a host that is already needed keeps the reason given first.
    for (const AptConfig::Host &found : apt.hosts())
        addNeeded(found.name, "a host in apt's configuration (" + found.key + ")");
}

void SystemNames::readSourceParts(const std::string &directory)
{
    std::vector<std::string> files;
    if (DIR *dir = opendir(directory.c_str())) {
        struct stat status;
        // A directory that others may write yields no files at all, since whoever can write there
        // could add or swap entries.
        const bool trusted = fstat(dirfd(dir), &status) == 0 && onlyRootWrites(status);
        while (const dirent *entry = trusted ? readdir(dir) : nullptr) {
            const std::string_view name = entry->d_name;
            // The name is copied, because a later readdir may overwrite the entry it points into.
            // Names with other endings, such as "x.list.save", are passed over.
            if (name.ends_with(".list") || name.ends_with(".sources"))
                files.emplace_back(name);
        }
        closedir(dir);
    }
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
            // Returns without touching `inUris`, so a comment between continued URIs doesn't end
            // the field.
            if (line.starts_with('#'))
                return;
            const bool continued = line.starts_with(' ') || line.starts_with('\t');
            if (!continued) {
                // The first colon ends the field name, so those inside the URIs stay in the value.
                // A line without one, such as the blank line between stanzas, ends the field.
                const std::size_t colon = line.find(':');
                inUris =
                    colon != std::string_view::npos && lowered(line.substr(0, colon)) == "uris";
                if (!inUris)
                    return;
                line = line.substr(colon + 1);
            } else if (!inUris) {
                return;
            }
            for (const std::string_view uri : words(line))
                addSource(uri, path);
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
            // In "deb [ arch=amd64 signed-by=k ] URI" the scan goes from field 1 to the "]" at 4
            // and leaves `next` at 5, the URI; "[arch=amd64]" closes at once and leaves it at 2.
            // An unclosed bracket runs past the end, and the line adds nothing.
            while (next < fields.size() && !fields[next].ends_with(']'))
                ++next;
            ++next;
        }
        if (next < fields.size())
            addSource(fields[next], path);
    });
}

void SystemNames::addSource(std::string_view uri, const std::string &file)
{
    // mirror+file:/etc/apt/mirrors.txt (or mirror+file:///...): a local list of mirror
    // URIs, one a line, each maybe followed by its metadata.
    constexpr std::string_view mirrorFile = "mirror+file:";
    if (uri.starts_with(mirrorFile)) {
        std::string_view path = uri.substr(mirrorFile.size());
        // "///etc/m.txt" becomes "/etc/m.txt". What then doesn't start with a slash is no absolute
        // path to put under `root_`, and is dropped.
        if (path.starts_with("//"))
            path.remove_prefix(2);
        if (!path.starts_with('/'))
            return;
        const std::string listPath = root_ + std::string(path);
        // Each list once, however many sources name it.
        if (!mirrorLists_.insert(listPath).second)
            return;
        const std::string what =
            "a host of the mirror list " + listPath + " (named in " + file + ")";
        forEachLine(readSmallFile(listPath), [&](std::string_view line) {
            const std::vector<std::string_view> fields = words(line.substr(0, line.find('#')));
            if (!fields.empty())
                addNeeded(HostName::ofUri(fields[0]), what);
        });
        return;
    }
    addNeeded(HostName::ofUri(uri), "a host of the package sources in " + file);
}

void SystemNames::addNeeded(std::string_view host, const std::string &what)
{
    if (host.empty())
        return;
    const std::string name = lowered(host);
    // The first reason stays, and the parents were entered along with it.
    if (!needed_.emplace(name, what).second)
        return;
    // For "deb.debian.org" this enters "debian.org" and "org"; a name without a dot has no
    // parents. A parent shared by several hosts keeps the first.
    for (std::size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1))
        parents_.emplace(name.substr(dot + 1), name);
}

std::string SystemNames::refusal(std::string_view name) const
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = name.find('.', start);
        // Compares whole labels, so "localhost.localdomain" and "a.localhost" match but
        // "mylocalhost" doesn't.
        if (name.substr(start, dot == std::string_view::npos ? dot : dot - start) == "localhost")
            return "is a localhost name";
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (const auto found = needed_.find(name); found != needed_.end())
        return "is " + found->second;
    // The inner lookup finds its host because addNeeded enters a host in `needed_` before its
    // parents, and nothing is erased. Coming before the suffix test, this names the dependent host
    // for "org" too.
    if (const auto found = parents_.find(name); found != parents_.end())
        return "is a parent of " + found->second + ", " + needed_.find(found->second)->second;
    if (suffixes_.contains(std::string(name)))
        return "is a public suffix: the names under it are many owners' sites";
    return {};
}
