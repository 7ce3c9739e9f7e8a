// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PolicyJson.h"

#include <string>
#include <vector>

// A browser policy file on disk, under `root` ("" for the machine's own), and a planned write
// of one. Failures of our own writes throw Failure; a file that cannot be taken as it is
// throws std::runtime_error with what is wrong with it ("is not a regular file").
namespace PolicyFile {

// One file `on` writes, and the directories above it that must be created first.
struct Change
{
    const char *browser;
    std::string path;
    std::string content;
    std::vector<std::string> newDirectories;
};

// Adds `entry` to `list` unless it is there already.
void remember(std::vector<std::string> &list, const std::string &entry);

bool exists(const std::string &root, const std::string &path);
// Each missing component of `directory` from the top down, as it must be created, added to
// both `recorded` and the change.
void planDirectories(const std::string &root, const std::string &directory,
                     std::vector<std::string> &recorded, Change &change);

// Reads a policy file, refusing one larger than any policy needs before reading it; a link
// is followed. False when it is missing.
bool read(const std::string &path, std::string &content);
// The same, with every failure reading as a missing file.
bool readIfReadable(const std::string &path, std::string &content);
// Root-owned and readable by all, as the browsers (running as the user) need.
void write(const std::string &path, const std::string &content);
// A path through a missing or non-directory component names no file either.
void remove(const std::string &path);

// As it would be written: never larger than this helper reads back, so that `off` (or the
// next `on`) can always undo it.
std::string serializeReadable(const PolicyJson::Value &document);
// On one line.
std::string compact(const PolicyJson::Value &value);
// Equal whatever the order of members: a tool that rewrote the file may have sorted them.
bool same(const PolicyJson::Value &a, const PolicyJson::Value &b);

} // namespace PolicyFile
