// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConnectionReset.h"

#include "Failure.h"
#include "HostsEdit.h"
#include "HostsFile.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

// Finds the addresses that newly blocked names resolve to and then has the kernel destroy the TCP
// connections open to them. The constructor picks the names the hosts file does not block yet and
// resolves them on detached threads that share one `Lookups`, and it keeps what arrived by the
// deadline as a sorted vector of 16-byte addresses. `endConnections` lists the machine's TCP
// sockets over one netlink socket, matches their remote ends against that vector, and sends one
// destroy request for each match. Construct it before the block is written and call
// `endConnections` afterwards. Errors on the netlink side end as warnings, not exceptions.
constexpr std::size_t workers = 8;

// What the lookups share. Lookups still running at the time bound keep it alive; they
// finish on their own and nobody reads what they add.
struct Lookups
{
    // Guards the fields below once the threads run; `names` itself no longer changes by then.
    std::mutex mutex;
    std::condition_variable progressed;
    std::vector<std::string> names;
    std::size_t next = 0;
    // Counts names that are done, resolved or not, so the waiter can compare it with
    // `names.size()`.
    std::size_t finished = 0;
    bool stopped = false;
    std::set<ConnectionReset::Address> addresses;
};

ConnectionReset::Address mapped(const in_addr &address)
{
    ConnectionReset::Address bytes = {};
    bytes[10] = bytes[11] = 0xff;
    std::memcpy(bytes.data() + 12, &address, 4);
    return bytes;
}

bool isV4Mapped(const ConnectionReset::Address &bytes)
{
    return std::all_of(bytes.begin(), bytes.begin() + 10, [](unsigned char b) { return b == 0; }) &&
           bytes[10] == 0xff && bytes[11] == 0xff;
}

// Unspecified and loopback addresses are the machine's own, in either family.
bool countable(const ConnectionReset::Address &bytes)
{
    if (isV4Mapped(bytes))
        return bytes[12] != 0 && bytes[12] != 127;
    // Only the last byte may differ from zero here, so :: and ::1 are refused while ::2 counts.
    // For IPv4 the first byte alone decides above, which refuses the whole of 0.x.x.x and
    // 127.x.x.x.
    const bool zeroHead =
        std::all_of(bytes.begin(), bytes.end() - 1, [](unsigned char b) { return b == 0; });
    return !(zeroHead && (bytes[15] == 0 || bytes[15] == 1));
}

// Body of one worker: takes the next name under the mutex, resolves it with the mutex free so that
// the others go on, then adds its results under the mutex. The shared pointer must be the thread's
// own copy, since the constructor may have returned long before.
void lookUp(const std::shared_ptr<Lookups> &lookups)
{
    for (;;) {
        std::string name;
        {
            const std::lock_guard guard(lookups->mutex);
            if (lookups->stopped || lookups->next == lookups->names.size())
                return;
            name = lookups->names[lookups->next++];
        }
        addrinfo hints = {};
        hints.ai_family = AF_UNSPEC;
        // Without a socket type, getaddrinfo would give the same address once for each type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        std::vector<ConnectionReset::Address> addresses;
        if (getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0) {
            for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
                ConnectionReset::Address bytes;
                if (entry->ai_family == AF_INET)
                    bytes = mapped(reinterpret_cast<const sockaddr_in *>(entry->ai_addr)->sin_addr);
                else if (entry->ai_family == AF_INET6)
                    std::memcpy(bytes.data(),
                                &reinterpret_cast<const sockaddr_in6 *>(entry->ai_addr)->sin6_addr,
                                16);
                else
                    continue;
                if (countable(bytes))
                    addresses.push_back(bytes);
            }
            freeaddrinfo(found);
        }
        {
            const std::lock_guard guard(lookups->mutex);
            lookups->addresses.insert(addresses.begin(), addresses.end());
            // Counted even when the lookup failed; otherwise one unresolvable name would make the
            // constructor wait until the deadline.
            ++lookups->finished;
        }
        lookups->progressed.notify_all();
    }
}

// The names to resolve: sites first, then www. forms, in the order given, at most maxNames.
std::vector<std::string> chosen(std::vector<std::string_view> names)
{
    std::stable_partition(names.begin(), names.end(),
                          [](std::string_view name) { return !name.starts_with("www."); });
    if (names.size() > ConnectionReset::maxNames)
        names.resize(ConnectionReset::maxNames);
    // Copies the views into strings, because a worker left running may outlive the input buffer
    // they point into.
    return {names.begin(), names.end()};
}

class Netlink
{
public:
    Netlink() : fd_(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG))
    {
        // The kernel answers at once; this runs under the lock, which nothing may hold for long.
        const timeval bound = {2, 0};
        // Past this bound recvfrom fails with EAGAIN, which `receive` returns like any other
        // error.
        if (fd_ >= 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    }
    ~Netlink()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    // A copy would close the same descriptor twice.
    Netlink(const Netlink &) = delete;
    Netlink &operator=(const Netlink &) = delete;
    int fd() const { return fd_; }

    // Sends one request; false with errno set when it cannot.
    bool send(std::uint16_t type, std::uint16_t flags, const inet_diag_req_v2 &request)
    {
        struct
        {
            nlmsghdr header;
            inet_diag_req_v2 request;
        } message = {};
        message.header.nlmsg_len = sizeof message;
        message.header.nlmsg_type = type;
        message.header.nlmsg_flags = NLM_F_REQUEST | flags;
        // Each request gets a fresh number, and `receive` accepts only answers bearing the latest
        // one. Read one answer to its end before sending the next request, or the rest of it is
        // skipped.
        message.header.nlmsg_seq = ++sequence_;
        message.request = request;
        sockaddr_nl kernel = {};
        kernel.nl_family = AF_NETLINK;
        for (;;) {
            const ssize_t sent = sendto(fd_, &message, sizeof message, 0,
                                        reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel);
            if (sent == static_cast<ssize_t>(sizeof message))
                return true;
            if (sent < 0 && errno == EINTR)
                continue;
            // A short send sets no errno, so one is supplied for the caller to report.
            if (sent >= 0)
                errno = EIO;
            return false;
        }
    }

    // Hands each message that answers the last request to `each` until the answer ends:
    // 0 when it ended well, else the error number the kernel or the socket gave.
    template <typename Each> int receive(Each each)
    {
        // Aligned because the bytes are read in place as `nlmsghdr` structures.
        alignas(nlmsghdr) char buffer[32768];
        for (;;) {
            sockaddr_nl from = {};
            socklen_t fromSize = sizeof from;
            const ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr *>(&from), &fromSize);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return errno;
            // Port id 0 is the kernel; a datagram from another process is ignored.
            if (from.nl_pid != 0)
                continue;
            int length = static_cast<int>(got);
            for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, length);
                 header = NLMSG_NEXT(header, length)) {
                // Left over from an earlier request, for example one whose answer timed out. The
                // loop's step still moves on to the next message in the datagram.
                if (header->nlmsg_seq != sequence_)
                    continue;
                if (header->nlmsg_type == NLMSG_DONE)
                    return 0;
                if (header->nlmsg_type == NLMSG_ERROR) {
                    // The length is checked before the error field is read. The kernel stores
                    // errors negated, so -2 comes back as 2, ENOENT.
                    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                        return EIO;
                    // 0 is the acknowledgement of a request that asked for one.
                    return -static_cast<const nlmsgerr *>(NLMSG_DATA(header))->error;
                }
                // The message lies in `buffer`, which the next datagram overwrites, so `each` must
                // copy what it wants to keep.
                each(*header);
            }
        }
    }

private:
    int fd_;
    std::uint32_t sequence_ = 0;
};

// The states of a connection a program can still use or is opening; not listening
// sockets, not TIME_WAIT.
constexpr std::uint32_t connectedStates =
    (1u << TCP_ESTABLISHED) | (1u << TCP_SYN_SENT) | (1u << TCP_FIN_WAIT1) | (1u << TCP_FIN_WAIT2) |
    (1u << TCP_CLOSE_WAIT) | (1u << TCP_LAST_ACK) | (1u << TCP_CLOSING);

} // namespace

// Blocks for at most about `timeBoundMs` on lookups. `addresses_` stays empty when the file
// already blocks all the names or cannot be read, and `endConnections` then does nothing.
ConnectionReset::ConnectionReset(const HostsFile &file, const std::vector<std::string_view> &names,
                                 std::optional<uid_t> owner)
    : owner_(owner)
{
    // Made outside the try block so that the handler for a failed thread start can still collect
    // what earlier threads found.
    auto lookups = std::make_shared<Lookups>();
    try {
        // The names this run adds; what the file blocks already resolves to 0.0.0.0.
        const HostsFile::Snapshot snapshot = file.read();
        std::string added;
        std::vector<std::string_view> adding;
        if (!HostsEdit::block(snapshot.content(), names, added, adding))
            return;
        lookups->names = chosen(adding);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeBoundMs);
        // Three names start three threads; 64 names start eight, which share them out through
        // `next`.
        for (std::size_t i = 0; i < std::min(workers, lookups->names.size()); ++i)
            std::thread(lookUp, lookups).detach();
        std::unique_lock guard(lookups->mutex);
        lookups->progressed.wait_until(guard, deadline,
                                       [&] { return lookups->finished == lookups->names.size(); });
        // The mutex is held again after the wait, so no worker is adding while the set is copied.
        // Workers still in a lookup see `stopped` when they come back for another name. The set's
        // order carries over to `addresses_`, which the binary search in `endConnections` relies
        // on.
        lookups->stopped = true;
        addresses_.assign(lookups->addresses.begin(), lookups->addresses.end());
    } catch (const Failure &) {
        // The locked run reads the file again and says what is wrong with it.
    } catch (const std::system_error &) {
        // No thread to look up with: what was found before is all there is.
        const std::lock_guard guard(lookups->mutex);
        lookups->stopped = true;
        addresses_.assign(lookups->addresses.begin(), lookups->addresses.end());
    }
}

// Lists first and destroys afterwards, on the same netlink socket. A socket that cannot be ended
// does not keep the others from being tried.
void ConnectionReset::endConnections() const
{
    if (addresses_.empty())
        return;
    Netlink netlink;
    // errno is still that of the failed socket call, since the constructor does nothing more
    // without a descriptor.
    if (netlink.fd() < 0) {
        printWarning(std::string("open connections to the newly blocked sites stay open: no "
                                 "socket diagnostics here (") +
                     std::strerror(errno) + ")");
        return;
    }
    // Matches are copied here rather than destroyed at once: a request sent in the middle of a
    // dump would change the sequence number, and the remaining sockets would be skipped.
    std::vector<inet_diag_msg> found;
    for (const std::uint8_t family : {AF_INET, AF_INET6}) {
        inet_diag_req_v2 request = {};
        request.sdiag_family = family;
        request.sdiag_protocol = IPPROTO_TCP;
        request.idiag_states = connectedStates;
        int error = netlink.send(SOCK_DIAG_BY_FAMILY, NLM_F_DUMP, request) ? 0 : errno;
        if (error == 0) {
            error = netlink.receive([&](const nlmsghdr &header) {
                if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                    header.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                    return;
                // With an owner set, only sockets of that uid go on; without one, any user's do.
                const auto &socket = *static_cast<const inet_diag_msg *>(NLMSG_DATA(&header));
                if (owner_ && socket.idiag_uid != *owner_)
                    return;
                // Both families end up in the form `addresses_` uses, so an IPv4 site also matches
                // when reached through an IPv6 socket that shows a mapped address.
                Address remote;
                if (socket.idiag_family == AF_INET)
                    remote = mapped(*reinterpret_cast<const in_addr *>(socket.id.idiag_dst));
                else
                    std::memcpy(remote.data(), socket.id.idiag_dst, 16);
                if (std::binary_search(addresses_.begin(), addresses_.end(), remote))
                    found.push_back(socket);
            });
        }
        // A failure in either family returns before any socket has been destroyed, so the warning
        // holds for all of them.
        if (error != 0) {
            printWarning("open connections to the newly blocked sites stay open: cannot list "
                         "them (" +
                         std::string(std::strerror(error)) + ")");
            return;
        }
    }
    std::size_t kept = 0;
    int lastError = 0;
    for (const inet_diag_msg &socket : found) {
        inet_diag_req_v2 request = {};
        request.sdiag_family = socket.idiag_family;
        request.sdiag_protocol = IPPROTO_TCP;
        // All state bits are set, as the socket may have changed state since it was listed.
        request.idiag_states = ~0u;
        // The cookie names this very socket: one opened since on the same ports stays.
        request.id = socket.id;
        // The acknowledgement is asked for because success would otherwise bring no message, and
        // `receive` would wait until its timeout.
        int error = netlink.send(SOCK_DESTROY, NLM_F_ACK, request) ? 0 : errno;
        if (error == 0)
            error = netlink.receive([](const nlmsghdr &) {});
        // ENOENT: it closed on its own meanwhile.
        if (error != 0 && error != ENOENT) {
            // Failures are only counted, so many refusals give one warning, which names the last
            // error.
            ++kept;
            lastError = error;
        }
    }
    if (kept > 0)
        printWarning(std::to_string(kept) + (kept == 1 ? " open connection" : " open connections") +
                     " to the newly blocked sites " + (kept == 1 ? "stays" : "stay") + " open: " +
                     (lastError == EOPNOTSUPP
                          ? "this kernel cannot end sockets (no CONFIG_INET_DIAG_DESTROY)"
                          : std::string("the kernel refused (") + std::strerror(lastError) + ")"));
}
