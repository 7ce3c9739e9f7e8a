// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <utility>
#include <vector>

class PrivateDirectory;

// What `on` changed in the browsers' policies, so that `off` puts back what was there
// before. Kept in root's private directory as one line per entry ("<kind> <value>"); none
// when there is nothing to undo.
struct BrowserPolicyRecord
{
    static constexpr const char *fileName = "browser-policies";

    // Directories `on` created, from the top down.
    std::vector<std::string> directories;
    // Managed files of our own.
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

    // An unreadable record reads as none.
    static BrowserPolicyRecord load(const PrivateDirectory &directory);
    // Throws Failure when it cannot be written or removed.
    void save(const PrivateDirectory &directory) const;
};
