// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BrowserPolicies.h"

#include "Failure.h"
#include "FileWriting.h"
#include "PolicyJson.h"
#include "PrivateDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

using PolicyJson::Value;
using Pointer = Value::json_pointer;

struct ManagedBrowser
{
    const char *name;
    const char *policyDirectory;
    // Any of these present means the browser is installed or managed here.
    std::vector<const char *> signs;
};

const std::vector<ManagedBrowser> &chromiumLike()
{
    static const std::vector<ManagedBrowser> browsers = {
        {"Chromium", "/etc/chromium/policies/managed", {"/etc/chromium", "/usr/lib/chromium"}},
        {"Google Chrome",
         "/etc/opt/chrome/policies/managed",
         {"/etc/opt/chrome", "/opt/google/chrome"}},
        {"Brave", "/etc/brave/policies/managed", {"/etc/brave", "/opt/brave.com/brave"}},
    };
    return browsers;
}

constexpr const char *managedFileName = "tarnwick.json";
// Secure DNS off, and Chromium's own DNS client off: with it, Chromium asks the network
// itself for names the system resolver's module would refuse.
constexpr const char *managedContent = "{\n  \"DnsOverHttpsMode\": \"off\",\n"
                                       "  \"BuiltInDnsClientEnabled\": false\n}\n";
constexpr const char *firefoxDirectory = "/etc/firefox/policies";
constexpr const char *firefoxFile = "/etc/firefox/policies/policies.json";
// The Firefox file as it was before `on`, kept to put back byte for byte when nothing else
// in it changed meanwhile.
constexpr const char *firefoxOriginalName = "firefox-policies.json.before";
const std::vector<const char *> firefoxSigns = {"/etc/firefox", "/usr/lib/firefox-esr",
                                                "/usr/lib/firefox"};
// Without /etc/firefox/policies/policies.json, Firefox reads the first of these instead.
const std::vector<const char *> firefoxDistributionFiles = {
    "/usr/lib/firefox-esr/distribution/policies.json",
    "/usr/lib/firefox/distribution/policies.json"};

// What `on` sets in Firefox's file: secure DNS off, the two preferences that would let it
// skip the hosts file locked at their defaults, and its own queries for HTTPS records (which
// go to the DNS server, past the system resolver) locked off.
const std::vector<std::pair<std::string, Value>> &firefoxSettings()
{
    static const std::vector<std::pair<std::string, Value>> settings = {
        {"/policies/DNSOverHTTPS", {{"Enabled", false}, {"Locked", true}}},
        {"/policies/Preferences/network.trr.exclude-etc-hosts",
         {{"Value", true}, {"Status", "locked"}}},
        {"/policies/Preferences/network.dns.forceResolve", {{"Value", ""}, {"Status", "locked"}}},
        {"/policies/Preferences/network.dns.native_https_query",
         {{"Value", false}, {"Status", "locked"}}},
    };
    return settings;
}

const std::string tooLarge =
    "is larger than " + std::to_string(PolicyJson::maxFileBytes / 1024) + " KiB";

// Reads a policy file, refusing one larger than any policy needs before reading it.
// False when it is missing; throws std::runtime_error when it cannot be read.
bool readPolicyFile(const std::string &path, std::string &content)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return false;
    if (fd < 0)
        throw std::runtime_error(std::string("cannot be read: ") + std::strerror(errno));
    struct stat status;
    std::string why;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        why = "is not a regular file";
    else if (static_cast<std::size_t>(status.st_size) > PolicyJson::maxFileBytes)
        why = tooLarge;
    content.clear();
    char buffer[65536];
    while (why.empty()) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            why = std::string("cannot be read: ") + std::strerror(errno);
        if (got <= 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > PolicyJson::maxFileBytes)
            why = tooLarge;
    }
    close(fd);
    if (!why.empty())
        throw std::runtime_error(why);
    return true;
}

bool readFile(const std::string &path, std::string &content)
{
    try {
        return readPolicyFile(path, content);
    } catch (const std::runtime_error &) {
        return false;
    }
}

void splitPath(const std::string &path, std::string &directory, std::string &name)
{
    const std::size_t slash = path.rfind('/');
    directory = path.substr(0, slash);
    name = path.substr(slash + 1);
}

// Root-owned and readable by all, as the browsers (running as the user) need.
void writePolicyFile(const std::string &path, const std::string &content)
{
    std::string directory;
    std::string name;
    splitPath(path, directory, name);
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

// As it would be written: never larger than this helper reads back, so that `off` (or the
// next `on`) can always undo it. Throws std::runtime_error otherwise.
std::string serializeReadable(const Value &document)
{
    std::string text = PolicyJson::serialize(document);
    if (text.size() > PolicyJson::maxFileBytes)
        throw std::runtime_error("would be larger than " +
                                 std::to_string(PolicyJson::maxFileBytes / 1024) +
                                 " KiB once rewritten, more than this helper reads back");
    return text;
}

// A path through a missing or non-directory component names no file either.
void removeFile(const std::string &path)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        throw Failure{EX_IOERR, "cannot remove " + path + ": " + std::strerror(errno)};
}

// The file that Firefox's policies.json stands for: a symbolic link is followed, so that
// the link stays and its target is written, if only its owner (root) can change that
// target's directory. Throws std::runtime_error otherwise.
std::string resolvePolicyFile(const std::string &path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        throw std::runtime_error("is a symbolic link that leads nowhere");
    std::string directory;
    std::string name;
    splitPath(resolved, directory, name);
    struct stat directoryStatus;
    if (stat(directory.empty() ? "/" : directory.c_str(), &directoryStatus) != 0 ||
        directoryStatus.st_uid != geteuid() || (directoryStatus.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw std::runtime_error("is a symbolic link to " + std::string(resolved) +
                                 ", in a directory others may change");
    return resolved;
}

std::string compact(const Value &value)
{
    return value.dump();
}

// Equal whatever the order of members: a tool that rewrote the file may have sorted them.
bool same(const Value &a, const Value &b)
{
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

} // namespace

BrowserPolicies::BrowserPolicies(std::string root, const PrivateDirectory &recordDirectory)
    : root_(std::move(root)), recordDirectory_(recordDirectory)
{}

bool BrowserPolicies::exists(const std::string &path) const
{
    struct stat status;
    return lstat(under(path).c_str(), &status) == 0;
}

// Chromium reads every file of its managed directory; when two set one policy, the one it
// reads last (sorting after ours) may win.
void BrowserPolicies::warnOfLaterManagedFiles(const std::string &directory) const
{
    DIR *dir = opendir(under(directory).c_str());
    if (!dir)
        return;
    std::vector<std::string> later;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.ends_with(".json") && name > managedFileName)
            later.push_back(name);
    }
    closedir(dir);
    std::sort(later.begin(), later.end());
    for (const std::string &name : later) {
        const std::string path = under(directory) + "/" + name;
        std::string text;
        try {
            if (!readPolicyFile(path, text))
                continue;
            const Value document = PolicyJson::parse(text);
            if (!document.is_object())
                continue;
            for (const auto &[key, ours] :
                 {std::pair<const char *, Value>{"DnsOverHttpsMode", "off"},
                  {"BuiltInDnsClientEnabled", false}}) {
                const auto value = document.find(key);
                if (value != document.end() && *value != ours)
                    printWarning(path + " sets " + key + " to " + compact(*value) +
                                 " and is read after " + managedFileName +
                                 ": that browser may still bypass the hosts file");
            }
        } catch (const std::runtime_error &) {
            // The browser ignores a file it cannot read either.
        }
    }
}

std::vector<std::string> BrowserPolicies::turnOn()
{
    Record record = loadRecord();
    std::vector<std::string> problems;
    // Planned first and recorded before anything is written: an interrupted run leaves a
    // record that `off` can still follow. Each browser is then written on its own: one whose
    // directory cannot be made or written is reported once the others are done.
    struct Change
    {
        const char *browser;
        std::string path;
        std::string content;
        std::vector<std::string> newDirectories;
    };
    std::vector<Change> changes;
    const auto remember = [](std::vector<std::string> &list, const std::string &path) {
        if (std::find(list.begin(), list.end(), path) == list.end())
            list.push_back(path);
    };
    const auto planDirectories = [&](const std::string &directory, Change &change) {
        // Each missing component from the top down, as it must be created.
        std::vector<std::string> missing;
        for (std::string path = directory; !path.empty() && !exists(path);
             path = path.substr(0, path.rfind('/')))
            missing.insert(missing.begin(), path);
        for (const std::string &path : missing) {
            remember(record.directories, path);
            change.newDirectories.push_back(path);
        }
    };

    for (const ManagedBrowser &browser : chromiumLike()) {
        const bool present = exists(browser.policyDirectory) ||
                             std::any_of(browser.signs.begin(), browser.signs.end(),
                                         [&](const char *sign) { return exists(sign); });
        if (!present)
            continue;
        warnOfLaterManagedFiles(browser.policyDirectory);
        const std::string path = std::string(browser.policyDirectory) + "/" + managedFileName;
        std::string current;
        if (readFile(under(path), current) && current == managedContent &&
            std::find(record.files.begin(), record.files.end(), path) != record.files.end())
            continue;
        Change change{browser.name, under(path), managedContent, {}};
        planDirectories(browser.policyDirectory, change);
        remember(record.files, path);
        changes.push_back(std::move(change));
    }

    const bool firefoxPresent = std::any_of(firefoxSigns.begin(), firefoxSigns.end(),
                                            [&](const char *sign) { return exists(sign); });
    if (firefoxPresent) {
        std::string source = under(firefoxFile);
        try {
            const std::string target = resolvePolicyFile(source);
            std::string text;
            const bool existing = readPolicyFile(target, text);
            if (!existing) {
                for (const char *distribution : firefoxDistributionFiles) {
                    if (exists(distribution)) {
                        source = under(distribution);
                        break;
                    }
                }
            }
            Value document = Value::object();
            if (existing)
                document = PolicyJson::parse(text);
            else if (source != under(firefoxFile) && readPolicyFile(source, text))
                document = PolicyJson::parse(text);
            if (!document.is_object())
                throw std::runtime_error("does not hold a JSON object");
            for (const char *holder : {"/policies", "/policies/Preferences"}) {
                const Pointer at(holder);
                if (document.contains(at) && !document[at].is_object())
                    throw std::runtime_error("has a \"" + at.back() + "\" that is not an object");
            }
            // Taken into the record only once the file is known to be written.
            Record planned = record;
            if (!planned.firefox) {
                planned = Record{record.directories, record.files, true, !existing, {}, {}, {}};
                if (!existing)
                    planned.firefoxBase = compact(document);
            }
            for (const char *holder : {"/policies", "/policies/Preferences"}) {
                if (!document.contains(Pointer(holder))) {
                    document[Pointer(holder)] = Value::object();
                    remember(planned.firefoxCreatedObjects, holder);
                }
            }
            for (const auto &[pointer, ours] : firefoxSettings()) {
                const bool recorded =
                    std::any_of(planned.firefoxPrevious.begin(), planned.firefoxPrevious.end(),
                                [&](const auto &previous) { return previous.first == pointer; });
                if (!recorded)
                    planned.firefoxPrevious.emplace_back(pointer,
                                                         document.contains(Pointer(pointer))
                                                             ? compact(document[Pointer(pointer)])
                                                             : std::string());
                document[Pointer(pointer)] = ours;
            }
            const std::string merged = serializeReadable(document);
            if (!record.firefox && existing) {
                const std::string_view original[] = {text};
                FileWriting::replaceAtomically(recordDirectory_.fd(), recordDirectory_.path(),
                                               firefoxOriginalName, original, 0600);
            }
            record = std::move(planned);
            if (!existing || merged != text) {
                Change change{"Firefox", target, merged, {}};
                if (!existing)
                    planDirectories(firefoxDirectory, change);
                changes.push_back(std::move(change));
            }
        } catch (const std::runtime_error &error) {
            problems.push_back(source + " " + error.what() +
                               ": left as it is, so Firefox may still bypass the hosts file");
        }
    }

    saveRecord(record);
    for (const Change &change : changes) {
        try {
            for (const std::string &directory : change.newDirectories) {
                if (mkdir(under(directory).c_str(), 0755) != 0 && errno != EEXIST)
                    throw Failure{EX_CANTCREAT, "cannot create " + under(directory) + ": " +
                                                    std::strerror(errno)};
            }
            writePolicyFile(change.path, change.content);
        } catch (const Failure &failure) {
            problems.push_back(failure.message + ", so " + change.browser +
                               " may still bypass the hosts file");
        }
    }
    return problems;
}

std::vector<std::string> BrowserPolicies::turnOff()
{
    Record record = loadRecord();
    std::vector<std::string> problems;
    // Each on its own; one that cannot be removed stays recorded for the next `off`.
    std::erase_if(record.files, [&](const std::string &path) {
        try {
            removeFile(under(path));
            return true;
        } catch (const Failure &failure) {
            problems.push_back(failure.message + ": turning this off again retries");
            return false;
        }
    });

    if (record.firefox) {
        try {
            const std::string target = resolvePolicyFile(under(firefoxFile));
            std::string text;
            if (!readPolicyFile(target, text)) {
                record.firefox = false; // Someone removed it: nothing of ours is left.
            } else {
                Value document = PolicyJson::parse(text);
                if (!document.is_object())
                    throw std::runtime_error("does not hold a JSON object");
                // Only what is still ours goes back: a value changed since is someone's.
                for (const auto &[pointer, ours] : firefoxSettings()) {
                    const auto previous =
                        std::find_if(record.firefoxPrevious.begin(), record.firefoxPrevious.end(),
                                     [&](const auto &entry) { return entry.first == pointer; });
                    if (previous == record.firefoxPrevious.end())
                        continue;
                    const Pointer at(pointer);
                    if (!document.contains(at) || !same(document[at], ours))
                        continue;
                    if (!previous->second.empty()) {
                        document[at] = PolicyJson::parse(previous->second);
                    } else {
                        Value &parent = document[at.parent_pointer()];
                        parent.erase(at.back());
                    }
                }
                for (auto created = record.firefoxCreatedObjects.rbegin();
                     created != record.firefoxCreatedObjects.rend(); ++created) {
                    const Pointer at(*created);
                    if (document.contains(at) && document[at].empty() && document[at].is_object())
                        document[at.parent_pointer()].erase(at.back());
                }
                std::string original;
                const bool haveOriginal =
                    readFile(recordDirectory_.pathOf(firefoxOriginalName), original);
                if (record.firefoxCreated && same(document, PolicyJson::parse(record.firefoxBase)))
                    removeFile(target);
                else if (haveOriginal && same(PolicyJson::parse(original), document))
                    writePolicyFile(target, original);
                else if (const std::string restored = serializeReadable(document); restored != text)
                    writePolicyFile(target, restored);
                record.firefox = false;
                removeFile(recordDirectory_.pathOf(firefoxOriginalName));
            }
        } catch (const std::runtime_error &error) {
            problems.push_back(under(firefoxFile) + " " + error.what() +
                               ": left as it is; turning this off again retries");
        } catch (const Failure &failure) {
            problems.push_back(failure.message + ": turning this off again retries");
        }
    }

    // Created from the top down; removed from the bottom up, and only when empty.
    for (auto directory = record.directories.rbegin(); directory != record.directories.rend();
         ++directory)
        rmdir(under(*directory).c_str());
    // Kept for the retry: the directories of what is still ours stay recorded.
    std::erase_if(record.directories, [&](const std::string &directory) {
        const auto holds = [&](const std::string &file) {
            return file.starts_with(directory + "/");
        };
        const bool firefoxKept =
            record.firefox && record.firefoxCreated && directory.starts_with("/etc/firefox");
        return !firefoxKept && std::none_of(record.files.begin(), record.files.end(), holds);
    });
    if (!record.firefox) {
        record.firefoxPrevious.clear();
        record.firefoxCreatedObjects.clear();
    }
    saveRecord(record);
    return problems;
}

BrowserPolicies::Record BrowserPolicies::loadRecord() const
{
    Record record;
    std::string content;
    if (!readFile(recordDirectory_.pathOf(recordName), content))
        return record;
    std::string_view rest = content;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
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

void BrowserPolicies::saveRecord(const Record &record) const
{
    std::string content;
    for (const std::string &directory : record.directories)
        content += "directory " + directory + "\n";
    for (const std::string &file : record.files)
        content += "file " + file + "\n";
    if (record.firefox) {
        content += "firefox\n";
        if (record.firefoxCreated)
            content += "firefox-created\nfirefox-base " + record.firefoxBase + "\n";
        for (const std::string &created : record.firefoxCreatedObjects)
            content += "firefox-created-object " + created + "\n";
        for (const auto &[pointer, previous] : record.firefoxPrevious)
            content += "firefox-setting " + pointer + " " + previous + "\n";
    }
    if (content.empty()) {
        if (unlinkat(recordDirectory_.fd(), recordName, 0) != 0 && errno != ENOENT)
            throw Failure{EX_IOERR, "cannot remove " + recordDirectory_.pathOf(recordName) + ": " +
                                        std::strerror(errno)};
        return;
    }
    const std::string_view pieces[] = {content};
    FileWriting::replaceAtomically(recordDirectory_.fd(), recordDirectory_.path(), recordName,
                                   pieces, 0644);
}
