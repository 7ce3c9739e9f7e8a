// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Turns an open file that holds `old` into one that holds `next` where it lies, in an order
// that makes a kill or a crash between any two bytes leave only whole lines, each one of
// `old` or `next`, and comments. A line is written with a '#' for its first byte and made
// live by writing its first byte back once it is whole and synced; a line goes by a '#'
// over its first byte before any byte around it is rewritten. Those writes change first
// bytes only, so that whatever part of one a kill or crash keeps, each line is whole. For lines
// that go, the lines after them are copied beyond the end, live, then written in their place, and
// the file is cut to its length: the copy never overlaps what it is copied from.
//
// Handles what the helper's edits make: lines added at the end, or lines taken out.
class InPlaceRewrite
{
public:
    enum class Outcome {
        Done,
        // Nothing changed: the file holds `old` (a write that grew it failed and was cut).
        Unchanged,
        // A write failed part way: the file holds whole lines only, but not yet `next`.
        Partial,
    };

    InPlaceRewrite(int fd, std::string_view old, std::string_view next);
    // With errno set when not Done.
    Outcome run();
    // What the last failed step was doing, for the message.
    const std::string &failedStep() const { return step_; }

private:
    bool put(std::size_t offset, std::string_view bytes);
    bool cutTo(std::size_t size);
    bool sync();
    // Writes `text` at `offset` with the first byte of each line a '#'.
    bool putDisabled(std::size_t offset, std::string_view text);
    // Writes back the first byte of each line of `text`, which is at `offset` disabled.
    bool enable(std::size_t offset, std::string_view text);
    // Writes a '#' over the first byte of each line of `text`, which is at `from`.
    bool disable(std::size_t from, std::string_view text);

    int fd_;
    std::string_view old_;
    std::string_view next_;
    std::size_t written_ = 0;
    std::size_t allowed_;
    std::string step_;
};
