// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <map>
#include <string>
#include <vector>

// The hosts apt's whole configuration names, as `apt-config dump` reports it: every value
// that is a URI (Acquire::http::Proxy "http://proxy:3128/") and every host an Acquire key
// is about (Acquire::https::Proxy::repo.example.org "DIRECT").
class AptConfig
{
public:
    struct Host
    {
        std::string name; // lower case
        std::string key;  // the option that names it
    };

    // Runs /usr/bin/apt-config with nothing of the caller's: a fixed environment, standard
    // input /dev/null, a few seconds and 1 MiB of output at most. Under `root` (tests) apt
    // reads its configuration from there: APT_CONFIG names a memory file that sets Dir
    // (apt reads that file before its configuration parts, so `-o Dir=` would come too late).
    explicit AptConfig(const std::string &root);

    const std::vector<Host> &hosts() const { return hosts_; }
    // Where apt reads its sources (Dir::Etc::sourcelist and ::sourceparts, resolved as apt
    // resolves them); empty when the configuration could not be read.
    std::string path(const std::string &key) const;
    // Why the configuration could not be read; empty when it was (or there is no apt).
    const std::string &problem() const { return problem_; }

private:
    void parse(const std::string &dump);

    std::vector<Host> hosts_;
    std::map<std::string, std::string> directories_; // RootDir and Dir::...
    std::string problem_;
};
