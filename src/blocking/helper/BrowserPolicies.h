// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <utility>
#include <vector>

class PrivateDirectory;

// Browsers that resolve names over HTTPS, or by rules of their own, skip /etc/hosts and the
// resolver module. Their enterprise policies turn that off and lock it: Firefox's one
// policies.json (merged into, never replaced: DNSOverHTTPS, and through Preferences the
// locked network.trr.exclude-etc-hosts, network.dns.forceResolve and
// network.dns.native_https_query) and a managed file of our own for Chromium, Google Chrome
// and Brave (DnsOverHttpsMode and BuiltInDnsClientEnabled), each only where that browser is
// installed or has its policy directory. What `on` changed is recorded, so that `off` puts back
// what was there before, and only where the value is still the one `on` wrote. Paths are under
// `root` ("" for the machine's own). Failures of our own state throw Failure.
class BrowserPolicies
{
public:
    BrowserPolicies(std::string root, const PrivateDirectory &recordDirectory);

    // Each returns what could not be done: a policy file that is not valid JSON, or that
    // would pass the size this helper reads once rewritten, is left alone, and a browser
    // whose file cannot be written or removed is left for the next run. The other browsers
    // are done whatever it holds. Things done but worth knowing (another managed file that
    // overrides ours) are warnings.
    std::vector<std::string> turnOn();
    std::vector<std::string> turnOff();

    static constexpr const char *recordName = "browser-policies";

private:
    struct Record
    {
        std::vector<std::string> directories;
        std::vector<std::string> files;
        bool firefox = false;
        bool firefoxCreated = false;
        // The created file's content before our keys, on one line.
        std::string firefoxBase;
        // Each setting `on` wrote, as a JSON pointer, and what was there before on one line
        // (empty when there was nothing).
        std::vector<std::pair<std::string, std::string>> firefoxPrevious;
        // Objects `on` created to hold its settings, as JSON pointers.
        std::vector<std::string> firefoxCreatedObjects;
    };
    Record loadRecord() const;
    void saveRecord(const Record &record) const;
    bool exists(const std::string &path) const;
    std::string under(const std::string &path) const { return root_ + path; }
    void warnOfLaterManagedFiles(const std::string &directory) const;

    std::string root_;
    const PrivateDirectory &recordDirectory_;
};
