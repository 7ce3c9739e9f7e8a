// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <vector>

class PrivateDirectory;

// Browsers that resolve names over HTTPS skip /etc/hosts. Their enterprise policies turn
// that off and lock it: Firefox's one policies.json (merged into, never replaced) and a
// managed file of our own for Chromium, Google Chrome and Brave, each only where that
// browser is installed or has its policy directory. What `on` changed is recorded, so that
// `off` puts back exactly what was there before. Paths are under `root` ("" for the
// machine's own). Failures of our own state throw Failure.
class BrowserPolicies
{
public:
    BrowserPolicies(std::string root, const PrivateDirectory &recordDirectory);

    // Each returns what could not be done (a policy file that is not valid JSON is left
    // alone); the rest is done whatever it holds.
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
        // DNSOverHTTPS as it was, on one line; empty when there was none.
        std::string firefoxPrevious;
        // The created file's content before our key, on one line.
        std::string firefoxBase;
    };
    Record loadRecord() const;
    void saveRecord(const Record &record) const;
    bool exists(const std::string &path) const;
    std::string under(const std::string &path) const { return root_ + path; }

    std::string root_;
    const PrivateDirectory &recordDirectory_;
};
