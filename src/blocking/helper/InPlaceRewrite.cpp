// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "InPlaceRewrite.h"

#include "TestStop.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Whether the line that starts with `c` is live: an empty line has nothing to turn off, and
// a comment is one already.
bool switchable(char c)
{
    return c != '\n' && c != '#';
}

} // namespace

InPlaceRewrite::InPlaceRewrite(int fd, std::string_view old, std::string_view next)
    : fd_(fd), old_(old), next_(next), allowed_(TestStop::cutAfter())
{}

bool InPlaceRewrite::put(std::size_t offset, std::string_view bytes)
{
    while (!bytes.empty()) {
        std::size_t size = bytes.size();
        if (written_ >= allowed_)
            TestStop::cutOff();
        size = std::min(size, allowed_ - written_);
        const ssize_t put = pwrite(fd_, bytes.data(), size, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        written_ += static_cast<std::size_t>(put);
        offset += static_cast<std::size_t>(put);
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

bool InPlaceRewrite::cutTo(std::size_t size)
{
    if (written_ >= allowed_)
        TestStop::cutOff();
    return ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool InPlaceRewrite::sync()
{
    return fsync(fd_) == 0;
}

bool InPlaceRewrite::putDisabled(std::size_t offset, std::string_view text)
{
    std::string disabled(text);
    for (std::size_t start = 0; start < disabled.size();) {
        if (switchable(disabled[start]))
            disabled[start] = '#';
        const std::size_t newline = disabled.find('\n', start);
        if (newline == std::string::npos)
            break;
        start = newline + 1;
    }
    return put(offset, disabled);
}

bool InPlaceRewrite::enable(std::size_t offset, std::string_view text)
{
    // Over `text` with its lines off, `text` differs in their first bytes alone: one write
    // switches them on in order, as a kill or crash can only keep a prefix of it, or some
    // of its pages, and each byte that changes is a line's first.
    return put(offset, text);
}

bool InPlaceRewrite::disable(std::size_t from, std::string_view text)
{
    return putDisabled(from, text);
}

InPlaceRewrite::Outcome InPlaceRewrite::run()
{
    const std::size_t oldSize = old_.size();
    const auto mismatch = std::mismatch(old_.begin(), old_.end(), next_.begin(), next_.end());
    const std::size_t same = static_cast<std::size_t>(mismatch.first - old_.begin());
    if (same == oldSize && same == next_.size())
        return Outcome::Done;
    const auto undo = [&](const char *what) {
        const int error = errno;
        step_ = what;
        const bool back = ftruncate(fd_, static_cast<off_t>(oldSize)) == 0 && sync();
        errno = error;
        return back ? Outcome::Unchanged : Outcome::Partial;
    };

    // Lines added at the end: written off, synced, then switched on one by one. Until the
    // file is cut back, a failure has made no line live that was not there.
    if (same == oldSize) {
        const std::string_view added = next_.substr(oldSize);
        if (!putDisabled(oldSize, added) || !sync())
            return undo("writing the new lines");
        if (!enable(oldSize, added) || !sync())
            return undo("switching the new lines on");
        return Outcome::Done;
    }

    // From the start of the first line that differs on, `old` has lines that go.
    const std::size_t lineBreak = old_.rfind('\n', same == 0 ? std::string_view::npos : same - 1);
    const std::size_t from = same == 0 || lineBreak == std::string_view::npos ? 0 : lineBreak + 1;
    const std::string_view tail = next_.substr(from);
    const std::string_view oldTail = old_.substr(from);
    if (tail.empty()) {
        if (!disable(from, oldTail) || !sync())
            return undo("switching the removed lines off");
        step_ = "cutting the file to its new length";
        return cutTo(from) && sync() ? Outcome::Done : Outcome::Partial;
    }
    // Where the copy of the tail goes: after a line break that ends the old last line.
    const bool terminated = old_.back() == '\n';
    const std::size_t copyAt = oldSize + (terminated ? 0 : 1);
    const bool tailTerminated = tail.back() == '\n';
    // The tail and the line break that ends it must fit before the last line break of the
    // region it is written over; lines taken out make the room.
    if (tail.size() + (tailTerminated ? 0 : 1) >= copyAt - from) {
        errno = EINVAL;
        step_ = "planning the rewrite (the new content does not fit where the old was)";
        return Outcome::Unchanged;
    }
    if ((!terminated && !put(oldSize, "\n")) || !putDisabled(copyAt, tail) || !sync())
        return undo("copying the kept lines beyond the end");
    if (!enable(copyAt, tail) || !sync())
        return undo("switching the copied lines on");

    // The copy is live: the old lines from `from` on go off, and the region becomes one
    // comment that ends in the line break before the copy.
    step_ = "moving the kept lines into place";
    if (!disable(from, oldTail) || !sync())
        return Outcome::Partial;
    if (!put(from, std::string(copyAt - 1 - from, '#')) || !sync())
        return Outcome::Partial;
    if (!putDisabled(from, tail) || (!tailTerminated && !put(from + tail.size(), "\n")) || !sync())
        return Outcome::Partial;
    if (!enable(from, tail) || !sync())
        return Outcome::Partial;
    step_ = "cutting the file to its new length";
    if (!cutTo(from + tail.size()) || !sync())
        return Outcome::Partial;
    return Outcome::Done;
}
