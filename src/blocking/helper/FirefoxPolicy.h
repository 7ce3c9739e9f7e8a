// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PolicyFile.h"

#include <string>
#include <vector>

class PrivateDirectory;
struct BrowserPolicyRecord;

// Firefox's one policies.json, merged into, never replaced: DNSOverHTTPS, and through
// Preferences the locked network.trr.exclude-etc-hosts, network.dns.forceResolve and
// network.dns.native_https_query, only where Firefox is installed. `off` puts back what was
// there before, and only where the value is still the one `on` wrote. Paths are under `root`
// ("" for the machine's own); the file as it was before `on` is kept in `recordDirectory`.
class FirefoxPolicy
{
public:
    FirefoxPolicy(std::string root, const PrivateDirectory &recordDirectory);

    // The merged file `on` writes, if it changes anything, taken into the record. A file
    // that is not valid JSON, or that would pass the size this helper reads once rewritten,
    // is left alone and named in `problems`.
    void plan(BrowserPolicyRecord &record, std::vector<PolicyFile::Change> &changes,
              std::vector<std::string> &problems) const;
    // Takes out what the record says `on` put in; what cannot be undone stays recorded for
    // the next `off`.
    void undo(BrowserPolicyRecord &record, std::vector<std::string> &problems) const;
    // Whether `directory` is one that a Firefox file still recorded may need.
    static bool keeps(const BrowserPolicyRecord &record, const std::string &directory);

private:
    std::string under(const std::string &path) const { return root_ + path; }

    std::string root_;
    const PrivateDirectory &recordDirectory_;
};
