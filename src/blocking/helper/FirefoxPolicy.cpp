// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FirefoxPolicy.h"

#include "BrowserPolicyRecord.h"
#include "Failure.h"
#include "FileWriting.h"
#include "PrivateDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace {

using PolicyJson::Value;
using Pointer = Value::json_pointer;

// Used where a missing policies.json needs its directories planned; like the other paths here it
// is written without `root_`, which is joined on at the call.
constexpr const char *firefoxDirectory = "/etc/firefox/policies";
constexpr const char *firefoxFile = "/etc/firefox/policies/policies.json";
// The Firefox file as it was before `on`, kept to put back byte for byte when nothing else
// in it changed meanwhile.
constexpr const char *originalName = "firefox-policies.json.before";
// One existing entry, looked up under `root_`, is enough for `plan` to treat Firefox as installed.
const std::vector<const char *> firefoxSigns = {"/etc/firefox", "/usr/lib/firefox-esr",
                                                "/usr/lib/firefox"};
// Without /etc/firefox/policies/policies.json, Firefox reads the first of these instead.
const std::vector<const char *> distributionFiles = {
    "/usr/lib/firefox-esr/distribution/policies.json",
    "/usr/lib/firefox/distribution/policies.json"};

// What `on` sets in Firefox's file: secure DNS off, the two preferences that would let it
// skip the hosts file locked at their defaults, and its own queries for HTTPS records (which
// go to the DNS server, past the system resolver) locked off.
const std::vector<std::pair<std::string, Value>> &firefoxSettings()
{
    // Each pair is a JSON pointer and the value put there. Dots do not separate pointer steps, so
    // "/policies/Preferences/network.dns.forceResolve" names a single key inside Preferences.
    // `undo` compares the file with these same values to tell what is still ours, so after a value
    // is changed here, a file holding the former one no longer matches.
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

// The file that Firefox's policies.json stands for: a symbolic link is followed, so that
// the link stays and its target is written, if only its owner (root) can change that
// target's directory. Throws std::runtime_error otherwise.
std::string resolvePolicyFile(const std::string &path)
{
    // A path that cannot be examined, such as a file not there yet, comes back unchanged, so
    // `plan` can still create it. Only an existing link goes through the checks below.
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        throw std::runtime_error("is a symbolic link that leads nowhere");
    const std::string target = resolved;
    // A target such as "/policies.json" has its last slash at 0, which leaves an empty directory
    // name; the `stat` below then looks at "/".
    const std::string directory = target.substr(0, target.rfind('/'));
    struct stat directoryStatus;
    // The owner must be the user this process runs as, and neither group nor others may write:
    // mode 0755 passes, 0775 is refused. Whoever can write to the directory could swap the target
    // for another file.
    if (stat(directory.empty() ? "/" : directory.c_str(), &directoryStatus) != 0 ||
        directoryStatus.st_uid != geteuid() || (directoryStatus.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw std::runtime_error("is a symbolic link to " + target +
                                 ", in a directory others may change");
    return target;
}

} // namespace

// The directory is held by reference, so it must outlive this object.
FirefoxPolicy::FirefoxPolicy(std::string root, const PrivateDirectory &recordDirectory)
    : root_(std::move(root)), recordDirectory_(recordDirectory)
{}

// Works on copies of the document and the record, and hands both over near the end, so a
// std::runtime_error thrown before that leaves the record as it was and becomes one entry in
// `problems`. The policy file itself is not written here: its new text goes into `changes`.
void FirefoxPolicy::plan(BrowserPolicyRecord &record, std::vector<PolicyFile::Change> &changes,
                         std::vector<std::string> &problems) const
{
    const bool present =
        std::any_of(firefoxSigns.begin(), firefoxSigns.end(),
                    [&](const char *sign) { return PolicyFile::exists(root_, sign); });
    if (!present)
        return;
    // `source` is the file that a problem message names. It moves to a distribution file when the
    // content is taken from there, while `target` stays the file to be written.
    std::string source = under(firefoxFile);
    try {
        const std::string target = resolvePolicyFile(source);
        std::string text;
        const bool existing = PolicyFile::read(target, text);
        if (!existing) {
            // Once our file exists, Firefox stops reading the distribution one, so its policies
            // are carried into the new file. The first one found wins, in the order Firefox is
            // said to look.
            for (const char *distribution : distributionFiles) {
                if (PolicyFile::exists(root_, distribution)) {
                    source = under(distribution);
                    break;
                }
            }
        }
        Value document = Value::object();
        if (existing)
            document = PolicyJson::parse(text);
        else if (source != under(firefoxFile) && PolicyFile::read(source, text))
            document = PolicyJson::parse(text);
        if (!document.is_object())
            throw std::runtime_error("does not hold a JSON object");
        // Checked before anything is added, since the settings are stored inside these two
        // objects. A file holding {"policies": []} is refused with: has a "policies" that is not
        // an object.
        for (const char *holder : {"/policies", "/policies/Preferences"}) {
            const Pointer at(holder);
            // `contains` comes first because indexing a missing pointer would insert it.
            if (document.contains(at) && !document[at].is_object())
                throw std::runtime_error("has a \"" + at.back() + "\" that is not an object");
        }
        // Taken into the record only once the file is known to be written.
        BrowserPolicyRecord planned = record;
        // Only the first `on` starts a fresh Firefox record. A repeated one keeps what was noted
        // then, as the file by now holds our values and not the earlier ones.
        if (!planned.firefox) {
            planned =
                BrowserPolicyRecord{record.directories, record.files, true, !existing, {}, {}, {}};
            // Taken before our settings go in: "{}" or the distribution's content. `undo` deletes
            // the file when it is back to this.
            if (!existing)
                planned.firefoxBase = PolicyFile::compact(document);
        }
        // The outer object comes first, because Preferences is created inside it, and `undo` walks
        // the recorded list backwards to take the inner one out first.
        for (const char *holder : {"/policies", "/policies/Preferences"}) {
            if (!document.contains(Pointer(holder))) {
                document[Pointer(holder)] = Value::object();
                PolicyFile::remember(planned.firefoxCreatedObjects, holder);
            }
        }
        // The earlier value is noted before it is overwritten, and just once for a pointer, so a
        // second `on` cannot record our own value as the one to restore.
        for (const auto &[pointer, ours] : firefoxSettings()) {
            const bool recorded =
                std::any_of(planned.firefoxPrevious.begin(), planned.firefoxPrevious.end(),
                            [&](const auto &previous) { return previous.first == pointer; });
            // An empty string stands for "was not there". It cannot be mistaken for a value, since
            // even an empty JSON string is stored as two quote characters.
            if (!recorded)
                planned.firefoxPrevious.emplace_back(
                    pointer, document.contains(Pointer(pointer))
                                 ? PolicyFile::compact(document[Pointer(pointer)])
                                 : std::string());
            document[Pointer(pointer)] = ours;
        }
        const std::string merged = PolicyFile::serializeReadable(document);
        // Saved on the first `on` alone: later the file already holds our settings. It comes
        // before the record is updated, so a failure to save leaves the record without this file.
        if (!record.firefox && existing) {
            const std::string_view original[] = {text};
            FileWriting::replaceAtomically(recordDirectory_.fd(), recordDirectory_.path(),
                                           originalName, original, 0600);
        }
        record = std::move(planned);
        // A file that already reads exactly like the merged text is recorded but not written
        // again.
        if (!existing || merged != text) {
            PolicyFile::Change change{"Firefox", target, merged, {}};
            // Must follow the assignment to `record`: `planned` was copied earlier, and moving it
            // in afterwards would drop any directory noted here.
            if (!existing)
                PolicyFile::planDirectories(root_, firefoxDirectory, record.directories, change);
            changes.push_back(std::move(change));
        }
    } catch (const std::runtime_error &error) {
        // The messages thrown above are worded to follow a path, giving for instance
        // "/etc/firefox/policies/policies.json does not hold a JSON object: left as it is, ...".
        problems.push_back(source + " " + error.what() +
                           ": left as it is, so Firefox may still bypass the hosts file");
    }
}

// Reverses `plan` value by value, then picks how to put the file back: delete it, restore the
// saved bytes, or write the edited document. The record is cleared only after that has worked, so
// a failure leaves it in place for the next `off`.
void FirefoxPolicy::undo(BrowserPolicyRecord &record, std::vector<std::string> &problems) const
{
    if (!record.firefox)
        return;
    try {
        const std::string target = resolvePolicyFile(under(firefoxFile));
        std::string text;
        if (!PolicyFile::read(target, text)) {
            record.firefox = false; // Someone removed it: nothing of ours is left.
            return;
        }
        Value document = PolicyJson::parse(text);
        if (!document.is_object())
            throw std::runtime_error("does not hold a JSON object");
        // Only what is still ours goes back: a value changed since is someone's.
        for (const auto &[pointer, ours] : firefoxSettings()) {
            // A setting without a recorded earlier value is left alone, as there is nothing to
            // tell what to put back.
            const auto previous =
                std::find_if(record.firefoxPrevious.begin(), record.firefoxPrevious.end(),
                             [&](const auto &entry) { return entry.first == pointer; });
            if (previous == record.firefoxPrevious.end())
                continue;
            const Pointer at(pointer);
            // If DNSOverHTTPS now has Locked set to false, it differs from ours and stays, while
            // the other settings are still undone.
            if (!document.contains(at) || !PolicyFile::same(document[at], ours))
                continue;
            if (!previous->second.empty()) {
                document[at] = PolicyJson::parse(previous->second);
            } else {
                // For "/policies/Preferences/network.dns.forceResolve" the parent is
                // "/policies/Preferences" and the last step is the key to erase. The parent
                // exists, since `contains` has just found the whole path.
                Value &parent = document[at.parent_pointer()];
                parent.erase(at.back());
            }
        }
        // Backwards, so that an emptied Preferences is gone before "/policies" is tested; the
        // other way round, "/policies" would still hold it and stay behind. An object that gained
        // someone else's entry is not empty and is kept.
        for (auto created = record.firefoxCreatedObjects.rbegin();
             created != record.firefoxCreatedObjects.rend(); ++created) {
            const Pointer at(*created);
            if (document.contains(at) && document[at].empty() && document[at].is_object())
                document[at.parent_pointer()].erase(at.back());
        }
        // Written by `on` alone, in root's own directory: read as the helper reads its state.
        // An empty one is none (`on` keeps only a file that held JSON).
        std::string original;
        const bool haveOriginal =
            FileWriting::readWhole(recordDirectory_.fd(), originalName, original) &&
            !original.empty();
        // The base is tested first: deleting a file that `on` created lets Firefox read the
        // distribution's file again. Next comes the saved original, compared as JSON but written
        // byte for byte, which brings back its spacing. Otherwise someone changed more than our
        // settings, and the edited document is written if its text differs.
        if (record.firefoxCreated &&
            PolicyFile::same(document, PolicyJson::parse(record.firefoxBase)))
            PolicyFile::remove(target);
        else if (haveOriginal && PolicyFile::same(PolicyJson::parse(original), document))
            PolicyFile::write(target, original);
        else if (const std::string restored = PolicyFile::serializeReadable(document);
                 restored != text)
            PolicyFile::write(target, restored);
        // Reached only when the steps above did not throw. The other Firefox fields may keep old
        // content, because `plan` resets them when this flag is false.
        record.firefox = false;
        // Last, because a failed write above needs the saved bytes again on the next try.
        PolicyFile::remove(recordDirectory_.pathOf(originalName));
    } catch (const std::runtime_error &error) {
        problems.push_back(under(firefoxFile) + " " + error.what() +
                           ": left as it is; turning this off again retries");
    } catch (const Failure &failure) {
        // A Failure brings a message of its own, so no path is put in front of it.
        problems.push_back(failure.message + ": turning this off again retries");
    }
}

// A file that was there before `on` had its directories already, so only one that `on` created
// counts.
bool FirefoxPolicy::keeps(const BrowserPolicyRecord &record, const std::string &directory)
{
    return record.firefox && record.firefoxCreated && directory.starts_with("/etc/firefox");
}
