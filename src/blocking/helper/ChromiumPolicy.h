// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PolicyFile.h"

#include <string>
#include <vector>

struct BrowserPolicyRecord;

// A managed policy file of our own for Chromium, Google Chrome and Brave (DnsOverHttpsMode
// and BuiltInDnsClientEnabled), each only where that browser is installed or has its policy
// directory. Paths are under `root` ("" for the machine's own).
class ChromiumPolicy
{
public:
    explicit ChromiumPolicy(std::string root);

    // The files `on` writes, taken into the record; one already ours and as written needs
    // none. Warns of other managed files that override ours.
    void plan(BrowserPolicyRecord &record, std::vector<PolicyFile::Change> &changes) const;
    // Removes the recorded files, each on its own; one that cannot be removed stays recorded
    // for the next `off`.
    void remove(BrowserPolicyRecord &record, std::vector<std::string> &problems) const;

private:
    std::string under(const std::string &path) const { return root_ + path; }
    void warnOfLaterManagedFiles(const std::string &directory) const;

    std::string root_;
};
