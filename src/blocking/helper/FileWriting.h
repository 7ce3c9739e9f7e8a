// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Writing that survives kills, full disks and crashes, and reading that bounds what it takes
// in. Failures throw Failure unless said.
namespace FileWriting {

// Writes `pieces` one after the other to `fd`, resuming after short writes; false with errno
// set when a write fails.
bool writeAll(int fd, std::span<const std::string_view> pieces);

// A free name "<prefix><6 random letters or digits>" in `directoryFd`, created exclusively
// with `mode`; returns its descriptor and sets `name`.
int createUnique(int directoryFd, const std::string &directoryPath, const std::string &prefix,
                 mode_t mode, std::string &name);

enum class ReadEnd { Whole, NotRegular, TooLarge, Failed };

// Reads the open `fd` whole: a regular file only, and none past `maxBytes` (checked before
// reading and again as it reads, for a file that grows meanwhile). Failed leaves errno set.
ReadEnd readOpened(int fd, std::size_t maxBytes, std::string &content);

// Reads `name` in the directory whole, following no link; a missing file reads as empty.
// False with errno set when it cannot be read or is not a regular file.
bool readWhole(int directoryFd, const std::string &name, std::string &content);

// Removes what replaceAtomically left of `name` when a kill stopped it before its rename;
// call with the lock held.
void removeStale(int directoryFd, const std::string &name);

// Replaces `name` in the directory with `pieces` through a new file renamed over it: a
// kill at any moment leaves the old content or the new.
void replaceAtomically(int directoryFd, const std::string &directoryPath, const std::string &name,
                       std::span<const std::string_view> pieces, mode_t mode);

} // namespace FileWriting
