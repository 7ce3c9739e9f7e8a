// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

class HostsFile;

// A block stops new lookups, but a browser keeps talking to a site over the connections it
// already holds for as long as they stay alive. So a block also ends the TCP connections to
// the addresses its new names resolved to, through the kernel's socket-destroy interface
// (sock_diag, as `ss -K` uses; it needs CAP_NET_ADMIN and a kernel built with
// CONFIG_INET_DIAG_DESTROY). The names must be resolved before their lines are written:
// afterwards they resolve to 0.0.0.0.
//
// Only the caller's own connections end, unless `owner` is empty (a block the administrator
// authorised): a password-less block of a name made to resolve anywhere (wildcard DNS
// names resolve to any address asked for) must not reset another user's SSH session. The
// caller gains nothing it could not do by closing its own programs' sockets. Loopback and
// unspecified addresses never count: those are the machine's own services, not a site.
// Connections in other network namespaces are not seen.
//
// Bounded: at most `maxNames` of the new names are resolved, sites before their www. forms,
// and lookups not answered within `timeBound` are left running and not waited for. The
// connections of names past either bound stay open; their next lookup is blocked all the same.
// Nothing here fails a block: what cannot be done is one warning.
class ConnectionReset
{
public:
    static constexpr std::size_t maxNames = 64;
    static constexpr int timeBoundMs = 2000;

    // Resolves those of `names` that `file` holds no line for yet.
    ConnectionReset(const HostsFile &file, const std::vector<std::string_view> &names,
                    std::optional<uid_t> owner);

    // Ends the connections to the resolved addresses; call once the block is written.
    void endConnections() const;

    // An IPv4 address is kept in its IPv4-mapped IPv6 form, as a dual-stack socket shows it.
    using Address = std::array<unsigned char, 16>;

private:
    std::vector<Address> addresses_;
    std::optional<uid_t> owner_;
};
