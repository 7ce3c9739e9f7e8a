// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChromiumPolicy.h"

#include "BrowserPolicyRecord.h"
#include "Failure.h"

#include <dirent.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

using PolicyJson::Value;

// One row of the table below. Its paths are absolute and carry no root; that is added where they
// are used.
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

// The name also sets the place in the reading order: warnOfLaterManagedFiles compares the other
// files' names with it, so renaming it changes which ones are reported.
constexpr const char *managedFileName = "tarnwick.json";
// Secure DNS off, and Chromium's own DNS client off: with it, Chromium asks the network
// itself for names the system resolver's module would refuse.
constexpr const char *managedContent = "{\n  \"DnsOverHttpsMode\": \"off\",\n"
                                       "  \"BuiltInDnsClientEnabled\": false\n}\n";

} // namespace

ChromiumPolicy::ChromiumPolicy(std::string root) : root_(std::move(root)) {}

// Chromium reads every file of its managed directory; when two set one policy, the one it
// reads last (sorting after ours) may win.
void ChromiumPolicy::warnOfLaterManagedFiles(const std::string &directory) const
{
    // A directory that cannot be opened gives no warning. That is an ordinary case, since plan
    // calls this before the directory has been created.
    DIR *dir = opendir(under(directory).c_str());
    if (!dir)
        return;
    std::vector<std::string> later;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Compared byte by byte, and our own file is not greater than itself. "tarnwick2.json"
        // counts as later because '2' sorts after '.', while "Zoo.json" does not, as capitals sort
        // before small letters.
        if (name.ends_with(".json") && name > managedFileName)
            later.push_back(name);
    }
    closedir(dir);
    // readdir promises no order; sorting makes the warnings come out the same way each time.
    std::sort(later.begin(), later.end());
    for (const std::string &name : later) {
        const std::string path = under(directory) + "/" + name;
        std::string text;
        // Inside the loop, so that one file that does not parse leaves the later ones still to be
        // examined.
        try {
            if (!PolicyFile::read(path, text))
                continue;
            const Value document = PolicyJson::parse(text);
            if (!document.is_object())
                continue;
            for (const auto &[key, ours] :
                 {std::pair<const char *, Value>{"DnsOverHttpsMode", "off"},
                  {"BuiltInDnsClientEnabled", false}}) {
                // Only a key that is present with a different value is reported. A file that
                // leaves it out, or repeats our setting, does not weaken it.
                const auto value = document.find(key);
                if (value != document.end() && *value != ours)
                    printWarning(path + " sets " + key + " to " + PolicyFile::compact(*value) +
                                 " and is read after " + managedFileName +
                                 ": that browser may still bypass the hosts file");
            }
        } catch (const std::runtime_error &) {
            // The browser ignores a file it cannot read either.
        }
    }
}

// Only fills the record and the list of changes. BrowserPolicies::turnOn saves the record and then
// carries out the changes, so no policy file may be written from here.
void ChromiumPolicy::plan(BrowserPolicyRecord &record,
                          std::vector<PolicyFile::Change> &changes) const
{
    for (const ManagedBrowser &browser : chromiumLike()) {
        const bool present =
            PolicyFile::exists(root_, browser.policyDirectory) ||
            std::any_of(browser.signs.begin(), browser.signs.end(),
                        [&](const char *sign) { return PolicyFile::exists(root_, sign); });
        if (!present)
            continue;
        warnOfLaterManagedFiles(browser.policyDirectory);
        const std::string path = std::string(browser.policyDirectory) + "/" + managedFileName;
        std::string current;
        // Both conditions are needed. A file with the right content that is missing from the
        // record is planned again, so that it gets recorded and remove can find it later.
        if (PolicyFile::readIfReadable(under(path), current) && current == managedContent &&
            std::find(record.files.begin(), record.files.end(), path) != record.files.end())
            continue;
        // The change carries the path under the root, ready for writing, whereas the record keeps
        // the path without it. With root "/t", the record holds
        // "/etc/brave/policies/managed/tarnwick.json" and remove puts "/t" in front again.
        PolicyFile::Change change{browser.name, under(path), managedContent, {}};
        PolicyFile::planDirectories(root_, browser.policyDirectory, record.directories, change);
        PolicyFile::remember(record.files, path);
        changes.push_back(std::move(change));
    }
}

void ChromiumPolicy::remove(BrowserPolicyRecord &record, std::vector<std::string> &problems) const
{
    // The predicate does the deleting: true drops the entry once its file is dealt with, false
    // keeps it for the next run. The Failure is caught in here, since letting it out would leave
    // the remaining files untried.
    std::erase_if(record.files, [&](const std::string &path) {
        try {
            PolicyFile::remove(under(path));
            return true;
        } catch (const Failure &failure) {
            problems.push_back(failure.message + ": turning this off again retries");
            return false;
        }
    });
}
