// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BrowserPolicies.h"

#include "Failure.h"
#include "FileWriting.h"
#include "Json.h"
#include "PrivateDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

struct ManagedBrowser
{
    const char *policyDirectory;
    // Any of these present means the browser is installed or managed here.
    std::vector<const char *> signs;
};

const std::vector<ManagedBrowser> &chromiumLike()
{
    static const std::vector<ManagedBrowser> browsers = {
        {"/etc/chromium/policies/managed", {"/etc/chromium", "/usr/lib/chromium"}},
        {"/etc/opt/chrome/policies/managed", {"/etc/opt/chrome", "/opt/google/chrome"}},
        {"/etc/brave/policies/managed", {"/etc/brave", "/opt/brave.com/brave"}},
    };
    return browsers;
}

constexpr const char *managedFileName = "tarnwick.json";
constexpr const char *managedContent = "{\n  \"DnsOverHttpsMode\": \"off\"\n}\n";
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

Json::Value ourFirefoxSetting()
{
    Json::Value setting = Json::Value::object();
    setting.set("Enabled", Json::Value::scalar("false"));
    setting.set("Locked", Json::Value::scalar("true"));
    return setting;
}

bool readFile(const std::string &path, std::string &content)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    content.clear();
    char buffer[65536];
    while (ok) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        ok = got >= 0;
        if (got <= 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return ok;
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

void removeFile(const std::string &path)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        throw Failure{EX_IOERR, "cannot remove " + path + ": " + std::strerror(errno)};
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

std::vector<std::string> BrowserPolicies::turnOn()
{
    Record record = loadRecord();
    std::vector<std::string> problems;
    // Planned first and recorded before anything is written: an interrupted run leaves a
    // record that `off` can still follow.
    std::vector<std::string> newDirectories;
    std::vector<std::pair<std::string, std::string>> writes;
    const auto remember = [](std::vector<std::string> &list, const std::string &path) {
        if (std::find(list.begin(), list.end(), path) == list.end())
            list.push_back(path);
    };
    const auto planDirectories = [&](const std::string &directory) {
        // Each missing component from the top down, as it must be created.
        std::vector<std::string> missing;
        for (std::string path = directory; !path.empty() && !exists(path);
             path = path.substr(0, path.rfind('/')))
            missing.insert(missing.begin(), path);
        for (const std::string &path : missing) {
            remember(record.directories, path);
            remember(newDirectories, path);
        }
    };

    for (const ManagedBrowser &browser : chromiumLike()) {
        const bool present = exists(browser.policyDirectory) ||
                             std::any_of(browser.signs.begin(), browser.signs.end(),
                                         [&](const char *sign) { return exists(sign); });
        if (!present)
            continue;
        const std::string path = std::string(browser.policyDirectory) + "/" + managedFileName;
        std::string current;
        if (readFile(under(path), current) && current == managedContent &&
            std::find(record.files.begin(), record.files.end(), path) != record.files.end())
            continue;
        planDirectories(browser.policyDirectory);
        remember(record.files, path);
        writes.emplace_back(path, managedContent);
    }

    const bool firefoxPresent = std::any_of(firefoxSigns.begin(), firefoxSigns.end(),
                                            [&](const char *sign) { return exists(sign); });
    if (firefoxPresent) {
        std::string text;
        const bool existing = exists(firefoxFile);
        std::string source = firefoxFile;
        if (!existing) {
            for (const char *distribution : firefoxDistributionFiles) {
                if (exists(distribution)) {
                    source = distribution;
                    break;
                }
            }
        }
        try {
            Json::Value document = Json::Value::object();
            if (existing || source != firefoxFile) {
                if (!readFile(under(source), text))
                    throw std::runtime_error("cannot be read");
                document = Json::parse(text);
            }
            if (!document.isObject())
                throw std::runtime_error("does not hold a JSON object");
            Json::Value *policies = document.member("policies");
            if (policies && !policies->isObject())
                throw std::runtime_error("has a \"policies\" that is not an object");
            if (!policies) {
                document.set("policies", Json::Value::object());
                policies = document.member("policies");
            }
            if (!record.firefox) {
                record.firefox = true;
                record.firefoxCreated = !existing;
                const Json::Value *previous = policies->member("DNSOverHTTPS");
                record.firefoxPrevious = previous ? Json::serialize(*previous, true) : "";
                record.firefoxBase = existing ? "" : Json::serialize(document, true);
                if (existing) {
                    const std::string_view original[] = {text};
                    FileWriting::replaceAtomically(recordDirectory_.fd(), recordDirectory_.path(),
                                                   firefoxOriginalName, original, 0600);
                }
            }
            policies->set("DNSOverHTTPS", ourFirefoxSetting());
            const std::string merged = Json::serialize(document);
            if (!existing || merged != text) {
                if (!existing)
                    planDirectories(firefoxDirectory);
                writes.emplace_back(firefoxFile, merged);
            }
        } catch (const std::runtime_error &error) {
            problems.push_back(under(source) + " is not valid JSON (" + error.what() +
                               "): left as it is, so Firefox may still bypass the hosts file");
        }
    }

    saveRecord(record);
    for (const std::string &directory : newDirectories) {
        if (mkdir(under(directory).c_str(), 0755) != 0 && errno != EEXIST)
            throw Failure{EX_CANTCREAT,
                          "cannot create " + under(directory) + ": " + std::strerror(errno)};
    }
    for (const auto &[path, content] : writes)
        writePolicyFile(under(path), content);
    return problems;
}

std::vector<std::string> BrowserPolicies::turnOff()
{
    Record record = loadRecord();
    std::vector<std::string> problems;
    for (const std::string &path : record.files)
        removeFile(under(path));
    record.files.clear();

    if (record.firefox) {
        std::string text;
        if (!readFile(under(firefoxFile), text)) {
            record.firefox = false; // Someone removed it: nothing of ours is left.
        } else {
            try {
                Json::Value document = Json::parse(text);
                Json::Value *policies = document.isObject() ? document.member("policies") : nullptr;
                if (policies && policies->isObject()) {
                    if (record.firefoxPrevious.empty())
                        policies->remove("DNSOverHTTPS");
                    else
                        policies->set("DNSOverHTTPS", Json::parse(record.firefoxPrevious));
                }
                std::string original;
                const bool haveOriginal =
                    readFile(recordDirectory_.pathOf(firefoxOriginalName), original);
                const std::string restored = Json::serialize(document, true);
                if (record.firefoxCreated && restored == record.firefoxBase)
                    removeFile(under(firefoxFile));
                else if (haveOriginal && restored == Json::serialize(Json::parse(original), true))
                    writePolicyFile(under(firefoxFile), original);
                else if (Json::serialize(document) != text)
                    writePolicyFile(under(firefoxFile), Json::serialize(document));
                record.firefox = false;
                removeFile(recordDirectory_.pathOf(firefoxOriginalName));
            } catch (const std::runtime_error &error) {
                problems.push_back(under(firefoxFile) + " is not valid JSON (" + error.what() +
                                   "): left as it is; turning this off again retries");
            }
        }
    }

    // Created from the top down; removed from the bottom up, and only when empty.
    for (auto directory = record.directories.rbegin(); directory != record.directories.rend();
         ++directory)
        rmdir(under(*directory).c_str());
    if (record.firefox && record.firefoxCreated) {
        // Kept for the retry: the directories of the Firefox file stay recorded.
        std::erase_if(record.directories,
                      [](const std::string &path) { return !path.starts_with("/etc/firefox"); });
    } else {
        record.directories.clear();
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
        if (kind == "directory")
            record.directories.push_back(value);
        else if (kind == "file")
            record.files.push_back(value);
        else if (kind == "firefox")
            record.firefox = true;
        else if (kind == "firefox-created")
            record.firefoxCreated = true;
        else if (kind == "firefox-previous")
            record.firefoxPrevious = value;
        else if (kind == "firefox-base")
            record.firefoxBase = value;
    }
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
        if (!record.firefoxPrevious.empty())
            content += "firefox-previous " + record.firefoxPrevious + "\n";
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
