// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "BrowserPolicyRecord.h"
#include "ChromiumPolicy.h"
#include "FirefoxPolicy.h"

#include <string>
#include <vector>

class PrivateDirectory;

// Browsers that resolve names over HTTPS, or by rules of their own, skip /etc/hosts and the
// resolver module. Their enterprise policies turn that off and lock it (see ChromiumPolicy
// and FirefoxPolicy). What `on` changed is recorded (BrowserPolicyRecord) before anything is
// written, so that `off` puts back what was there before. Paths are under `root` ("" for the
// machine's own). Failures of our own state throw Failure.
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

    static constexpr const char *recordName = BrowserPolicyRecord::fileName;

private:
    std::string root_;
    const PrivateDirectory &recordDirectory_;
    ChromiumPolicy chromium_;
    FirefoxPolicy firefox_;
};
