// tarnwick-hosts-helper block|unblock [--hosts-file PATH]
//
// Adds or removes the "0.0.0.0 <name>" lines of the site names on standard input, one per
// line, in the hosts file. Names are lower-cased: hosts lookups ignore case, and one spelling
// keeps block and unblock matching the same lines. Run as root through pkexec, it edits
// /etc/hosts only; otherwise --hosts-file names another file. Exit status: 0 done (also when
// nothing needed changing), 64 bad usage, 65 bad input, 73 or 74 the file could not be
// written; anything but 0 leaves the file as it was, with one line on standard error.

#include "CacheFlush.h"
#include "Failure.h"
#include "HostName.h"
#include "HostsEdit.h"
#include "HostsFile.h"

#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char *program = "tarnwick-hosts-helper";
constexpr const char *systemHosts = "/etc/hosts";
constexpr std::size_t maxInputBytes = 8 * 1024 * 1024;
constexpr std::size_t maxNames = 100000;
// Edits by other programs between our read and our rename make us start over, this often.
constexpr int maxAttempts = 5;
constexpr const char *pauseVariable = "TARNWICK_HELPER_TEST_PAUSE_BEFORE_RENAME_MS";

enum class Action { Block, Unblock };

struct Options
{
    Action action = Action::Block;
    std::string hostsFile = systemHosts;
    bool elevated = false;
};

Failure usageError(const std::string &why)
{
    return Failure{EX_USAGE, why + "; usage: " + program +
                                 " block|unblock [--hosts-file PATH] < names (one per line)"};
}

Options parseArguments(int argc, char **argv)
{
    Options options;
    options.elevated = std::getenv("PKEXEC_UID") != nullptr;
    bool haveAction = false;
    bool haveFile = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--hosts-file") {
            if (options.elevated)
                throw Failure{EX_USAGE, "--hosts-file is refused when run through pkexec: "
                                        "only /etc/hosts is edited then"};
            if (haveFile)
                throw usageError("--hosts-file given twice");
            if (i + 1 == argc || argv[i + 1][0] == '\0')
                throw usageError("--hosts-file needs a path");
            options.hostsFile = argv[++i];
            haveFile = true;
        } else if ((argument == "block" || argument == "unblock") && !haveAction) {
            options.action = argument == "block" ? Action::Block : Action::Unblock;
            haveAction = true;
        } else {
            throw usageError("unexpected argument " + HostName::quoted(argument));
        }
    }
    if (!haveAction)
        throw usageError("block or unblock missing");
    return options;
}

std::string readInput()
{
    std::string input;
    struct stat status;
    const bool sized = fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode);
    // One byte over the bound tells that the input goes past it.
    input.resize(sized ? std::min<std::size_t>(status.st_size + 1, maxInputBytes + 1) : 65536);
    std::size_t filled = 0;
    for (;;) {
        if (filled == input.size()) {
            if (filled > maxInputBytes)
                throw Failure{EX_DATAERR, "more than 8 MiB on standard input; nothing changed"};
            input.resize(std::min(input.size() * 2, maxInputBytes + 1));
        }
        const ssize_t got = read(STDIN_FILENO, input.data() + filled, input.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Failure{EX_IOERR,
                          std::string("cannot read standard input: ") + std::strerror(errno)};
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > maxInputBytes)
        throw Failure{EX_DATAERR, "more than 8 MiB on standard input; nothing changed"};
    input.resize(filled);
    return input;
}

// Checks every line and lowers it in place; the views point into `input`.
std::vector<std::string_view> parseNames(std::string &input)
{
    std::vector<std::string_view> names;
    char *pos = input.data();
    char *const end = pos + input.size();
    while (pos < end) {
        char *newline = static_cast<char *>(std::memchr(pos, '\n', end - pos));
        char *lineEnd = newline ? newline : end;
        if (names.size() == maxNames)
            throw Failure{EX_DATAERR, "more than " + std::to_string(maxNames) +
                                          " names on standard input; nothing changed"};
        const std::string_view line(pos, lineEnd - pos);
        if (const std::string why = HostName::refusal(line); !why.empty())
            throw Failure{EX_DATAERR, "line " + std::to_string(names.size() + 1) + ": " +
                                          HostName::quoted(line) + " " + why + "; nothing changed"};
        HostName::lower(pos, lineEnd);
        names.push_back(line);
        pos = newline ? newline + 1 : end;
    }
    return names;
}

void pauseForTests(const Options &options)
{
    // Lets a test edit the file between our read and our rename; never when elevated.
    const char *value = std::getenv(pauseVariable);
    if (options.elevated || !value)
        return;
    const long ms = std::strtol(value, nullptr, 10);
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 60000L)));
}

bool isSystemHosts(const std::string &target)
{
    char resolved[PATH_MAX];
    return realpath(systemHosts, resolved) && target == resolved;
}

int run(int argc, char **argv)
{
    const Options options = parseArguments(argc, argv);
    std::string input = readInput();
    const std::vector<std::string_view> names = parseNames(input);
    if (names.empty())
        return EX_OK;
    const HostsEdit::NameSet nameSet = options.action == Action::Unblock
                                           ? HostsEdit::NameSet(names.begin(), names.end())
                                           : HostsEdit::NameSet();

    HostsFile file(options.hostsFile);
    const char *tmpdir = options.elevated ? nullptr : std::getenv("TMPDIR");
    file.lock(tmpdir && *tmpdir ? tmpdir : "/tmp");
    file.removeStaleTemporaries();

    std::string added;
    std::vector<std::string_view> pieces;
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        const HostsFile::Snapshot snapshot = file.read();
        const std::string_view content = snapshot.content();
        bool changed;
        if (options.action == Action::Block) {
            changed = HostsEdit::block(content, names, added);
            pieces = {content, added};
        } else {
            changed = HostsEdit::unblock(content, nameSet, pieces);
        }
        if (!changed)
            return EX_OK;
        const std::string temporary = file.writeTemporary(pieces, snapshot);
        pauseForTests(options);
        if (file.changedSince(snapshot.status)) {
            file.discard(temporary);
            continue;
        }
        file.replaceWith(temporary);
        file.unlock();
        // Only the system file feeds the caches; flushing for any other would be noise.
        if (isSystemHosts(file.target()))
            CacheFlush::run();
        return EX_OK;
    }
    throw Failure{EX_IOERR, file.target() + " kept changing while being edited; gave up after " +
                                std::to_string(maxAttempts) + " attempts, nothing changed"};
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const Failure &failure) {
        std::string line = failure.message;
        // One line whatever a path holds.
        for (char &c : line) {
            if (c == '\n' || c == '\r')
                c = ' ';
        }
        std::fprintf(stderr, "%s: %s\n", program, line.c_str());
        return failure.status;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "%s: out of memory; nothing changed\n", program);
        return EX_IOERR;
    }
}
