// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PolicyFile.h"

#include "Failure.h"
#include "FileWriting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace PolicyFile {

namespace {

// Reads, compares, replaces and removes policy files, and works out which directories a new one
// needs. planDirectories() only lists the missing directories; they must exist by the time write()
// runs, as it opens the parent and throws without it. One size limit binds both read() and
// serializeReadable(), so text that passes the second is not too large for the first.
std::string kibibytes()
{
    return std::to_string(PolicyJson::maxFileBytes / 1024) + " KiB";
}

} // namespace

void remember(std::vector<std::string> &list, const std::string &entry)
{
    if (std::find(list.begin(), list.end(), entry) == list.end())
        list.push_back(entry);
}

bool exists(const std::string &root, const std::string &path)
{
    struct stat status;
    // Not following links makes a dangling one count as existing. Any lstat failure, not just a
    // missing file, reads as absent.
    return lstat((root + path).c_str(), &status) == 0;
}

void planDirectories(const std::string &root, const std::string &directory,
                     std::vector<std::string> &recorded, Change &change)
{
    std::vector<std::string> missing;
    // Climbs until something exists, putting each parent in front: with only /etc there,
    // "/etc/a/b" gives "/etc/a", then "/etc/a/b". The path must start with a slash, so that
    // cutting at the last one ends in an empty string.
    for (std::string path = directory; !path.empty() && !exists(root, path);
         path = path.substr(0, path.rfind('/')))
        missing.insert(missing.begin(), path);
    for (const std::string &path : missing) {
        // Several changes may need the same directory: `recorded` holds it once, while each change
        // lists it for itself.
        remember(recorded, path);
        change.newDirectories.push_back(path);
    }
}

bool read(const std::string &path, std::string &content)
{
    // O_NONBLOCK keeps a FIFO at this path from blocking the open until a writer comes.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return false;
    if (fd < 0)
        throw std::runtime_error(std::string("cannot be read: ") + std::strerror(errno));
    const FileWriting::ReadEnd end = FileWriting::readOpened(fd, PolicyJson::maxFileBytes, content);
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    close(fd);
    switch (end) {
    case FileWriting::ReadEnd::Whole:
        return true;
    case FileWriting::ReadEnd::NotRegular:
        throw std::runtime_error("is not a regular file");
    case FileWriting::ReadEnd::TooLarge:
        throw std::runtime_error("is larger than " + kibibytes());
    case FileWriting::ReadEnd::Failed:
        break;
    }
    throw std::runtime_error(std::string("cannot be read: ") + std::strerror(error));
}

bool readIfReadable(const std::string &path, std::string &content)
{
    try {
        return read(path, content);
    } catch (const std::runtime_error &) {
        return false;
    }
}

void write(const std::string &path, const std::string &content)
{
    const std::size_t slash = path.rfind('/');
    // "/etc/x/p.json" splits into "/etc/x" and "p.json", since the replacement works by name
    // inside an open directory.
    const std::string directory = path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw Failure{EX_CANTCREAT, "cannot open " + directory + ": " + std::strerror(errno)};
    const std::string_view pieces[] = {content};
    try {
        FileWriting::replaceAtomically(fd, directory, name, pieces, 0644);
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
}

void remove(const std::string &path)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        throw Failure{EX_IOERR, "cannot remove " + path + ": " + std::strerror(errno)};
}

std::string serializeReadable(const PolicyJson::Value &document)
{
    std::string text = PolicyJson::serialize(document);
    // Indenting can push a document past the limit even if the file it was read from was under it.
    if (text.size() > PolicyJson::maxFileBytes)
        throw std::runtime_error("would be larger than " + kibibytes() +
                                 " once rewritten, more than this helper reads back");
    return text;
}

std::string compact(const PolicyJson::Value &value)
{
    return value.dump();
}

bool same(const PolicyJson::Value &a, const PolicyJson::Value &b)
{
    // An ordered_json object compares its members in sequence; nlohmann::json sorts them by key,
    // so {"a":1,"b":2} equals {"b":2,"a":1}. The order of array elements still counts.
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

} // namespace PolicyFile
