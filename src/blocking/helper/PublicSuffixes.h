// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>

struct psl_ctx_st;

// The public suffix list, through libpsl: the newer of Debian's publicsuffix data and the
// library's built-in copy. Both sections count: a registry's suffix (co.uk) and a
// company's suffix for its customers' names (github.io, cloudfront.net) alike hold the
// sites of owners who have nothing to do with each other.
class PublicSuffixes
{
public:
    PublicSuffixes();
    ~PublicSuffixes();
    PublicSuffixes(const PublicSuffixes &) = delete;
    PublicSuffixes &operator=(const PublicSuffixes &) = delete;

    // `name` (lower case, ASCII) is itself a public suffix; a name registered under one is not.
    bool contains(const std::string &name) const;

private:
    psl_ctx_st *latest_;
    const psl_ctx_st *list_;
};
