// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class HostsFile;

// The read, edit and write of one run, with the file's lock held. Starts over when another
// program changed the file meanwhile. A file that cannot be replaced by a rename (a mount
// point, as in containers) or that has other hard links (which a rename would split off)
// is rewritten in place, after a copy of its old content is kept; one warning says so. A
// rewrite in place that takes lines out also keeps what it means the file to hold until it
// is done: a run killed part way leaves whole lines, some twice, and the next run completes
// the rewrite before its own edit.
namespace HostsUpdate {

// Sets `pieces` to the new content from the current one; false when nothing changes.
using Edit = std::function<bool(std::string_view content, std::vector<std::string_view> &pieces)>;

struct Setup
{
    HostsFile &file;
    // Where the copy for an in-place rewrite goes, as "hosts<tag>.saved".
    int copyDirectoryFd;
    std::string copyDirectoryPath;
    // Lets tests edit the file between our read and our write; never when elevated.
    bool honourTestPause;
};

// Runs right before the new content takes the file's place (after it is written in full
// and the file is found unchanged); a throw leaves the file as it was.
using BeforeReplace = std::function<void()>;

// Whether the file changed. Throws Failure.
bool apply(const Setup &setup, const Edit &edit, const BeforeReplace &beforeReplace = {});

} // namespace HostsUpdate
