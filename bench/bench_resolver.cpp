// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// What the resolver module adds to a lookup. In private mount namespaces (root: a test
// /etc and the build tree's module shown in glibc's library folder), getaddrinfo of a name
// that is not listed, with the hosts file holding the listed sites' lines as Tarnwick
// writes them, `hosts: files tarnwick` and the module's list of the same sites, against
// `hosts: files` alone; for 1,000 and 10,000 sites. Then a listed site's subdomain answered
// by the module alone (`hosts: tarnwick`), next to the site answered by the hosts file alone.
// Fresh processes, the configurations alternated, median of 9 rounds.
//
// Last, the module's own instructions per lookup under callgrind (inclusive of its entry
// point, so the opening, mapping and searching of the list and the name's conversion), at
// 1,000, 20,000 and 200,000 listed sites: an absolute count that repeats from run to run.
// 200,000 is past what the helper writes, so this bench writes that list itself.

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int rounds = 9;
constexpr int lookupsPerRound = 2000;
constexpr int countedLookups = 200;

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size() &&
           chmod(QFile::encodeName(path).constData(), 0644) == 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class Sandbox
{
public:
    // The hosts file holds the sites' lines unless `listOnly`, for a module-only count.
    bool prepare(int sites, bool listOnly = false)
    {
        if (!dir_.isValid())
            return false;
        const QString etc = dir_.filePath(QStringLiteral("etc"));
        const QString modules = dir_.filePath(QStringLiteral("modules"));
        QDir().mkpath(etc + QStringLiteral("/tarnwick"));
        QDir().mkpath(modules);
        for (const QString &path : {dir_.path(), etc, etc + QStringLiteral("/tarnwick")})
            chmod(QFile::encodeName(path).constData(), 0755);
        QByteArray hosts = "127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n";
        QByteArrayList names;
        names.reserve(sites);
        for (int i = 0; i < sites; ++i) {
            const QByteArray site = "site" + QByteArray::number(i) + ".example";
            if (!listOnly)
                hosts += "0.0.0.0 " + site + "\n0.0.0.0 www." + site + "\n";
            names += site;
        }
        // As the helper writes it: byte order.
        std::sort(names.begin(), names.end());
        const QByteArray list = names.join('\n') + (names.isEmpty() ? "" : "\n");
        return writeFile(etc + QStringLiteral("/hosts"), hosts) &&
               writeFile(etc + QStringLiteral("/tarnwick/blocked-domains"), list) &&
               QFile::link(QStringLiteral(TARNWICK_RESOLVER_MODULE),
                           modules + QStringLiteral("/libnss_tarnwick.so.2"));
    }

    // Mean microseconds per lookup in one fresh process, or -1.
    double lookups(const QByteArray &nsswitch, const QString &name, const char *expected)
    {
        QByteArray output;
        if (!run(nsswitch, {}, name, lookupsPerRound, output))
            return -1;
        const QList<QByteArray> out = output.trimmed().split(' ');
        if (out.size() != 2 || out[1] != expected) {
            std::fprintf(stderr, "%s answered %s, not %s\n", qPrintable(name),
                         out.value(1).constData(), expected);
            return -1;
        }
        return out[0].toDouble();
    }

    // The module's own instructions per lookup, counted by callgrind over `count` lookups in
    // one process, or -1.
    double instructions(const QString &name, const char *expected)
    {
        const QString counts = dir_.filePath(QStringLiteral("callgrind.out"));
        QFile::remove(counts);
        QByteArray output;
        if (!run("hosts: tarnwick\n",
                 {QStringLiteral("valgrind"), QStringLiteral("--quiet"),
                  QStringLiteral("--tool=callgrind"),
                  QStringLiteral("--toggle-collect=_nss_tarnwick_gethostbyname4_r"),
                  QStringLiteral("--callgrind-out-file=") + counts},
                 name, countedLookups, output))
            return -1;
        if (!output.trimmed().endsWith(QByteArray(" ") + expected)) {
            std::fprintf(stderr, "%s answered %s, not %s\n", qPrintable(name),
                         output.trimmed().constData(), expected);
            return -1;
        }
        QFile file(counts);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("totals:") || line.startsWith("summary:"))
                return line.split(' ').value(1).toDouble() / countedLookups;
        }
        return -1;
    }

private:
    // resolver_lookups (behind `wrapper`, when given) in a private mount namespace with this
    // sandbox's /etc and module.
    bool run(const QByteArray &nsswitch, const QStringList &wrapper, const QString &name, int count,
             QByteArray &output)
    {
        if (!writeFile(dir_.filePath(QStringLiteral("etc/nsswitch.conf")), nsswitch))
            return false;
        QProcess process;
        process.start(QStringLiteral("unshare"),
                      QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                  QStringLiteral("private"), QStringLiteral("/bin/sh"),
                                  QStringLiteral("-c"), QStringLiteral(R"sh(
            files=$(ldconfig -p | awk '$1 == "libnss_files.so.2" { print $NF; exit }')
            libdir=$(dirname "$(readlink -f "$files")")
            root=$1
            shift
            mount --bind "$root/etc" /etc &&
                mount -t overlay tarnwick-bench -o "lowerdir=$root/modules:$libdir" "$libdir" &&
                exec "$@")sh"),
                                  QStringLiteral("sh"), dir_.path()} +
                          wrapper +
                          QStringList{QStringLiteral(TARNWICK_RESOLVER_LOOKUPS), name,
                                      QString::number(count)});
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            std::fprintf(stderr, "lookups failed: %s\n",
                         process.readAllStandardError().constData());
            return false;
        }
        output = process.readAllStandardOutput();
        return true;
    }

    QTemporaryDir dir_;
};

// Median microseconds of both, alternated; false when either failed.
bool compare(Sandbox &sandbox, const QByteArray &nsswitchA, const QString &nameA,
             const char *expectedA, const QByteArray &nsswitchB, const QString &nameB,
             const char *expectedB, double &a, double &b)
{
    std::vector<double> timesA, timesB;
    for (int round = 0; round < rounds; ++round) {
        const double timeA = sandbox.lookups(nsswitchA, nameA, expectedA);
        const double timeB = sandbox.lookups(nsswitchB, nameB, expectedB);
        if (timeA < 0 || timeB < 0)
            return false;
        timesA.push_back(timeA);
        timesB.push_back(timeB);
    }
    a = median(timesA);
    b = median(timesB);
    return true;
}

} // namespace

int main()
{
    if (geteuid() != 0) {
        std::fprintf(stderr, "bench_resolver needs root for its private mount namespaces\n");
        return 1;
    }
    const QByteArray withModule = "hosts: files tarnwick\n";
    const QByteArray filesAlone = "hosts: files\n";
    for (const int sites : {1000, 10000}) {
        Sandbox sandbox;
        if (!sandbox.prepare(sites))
            return 1;
        double module = 0, files = 0;
        const QString unlisted = QStringLiteral("unlisted.example.org");
        if (!compare(sandbox, withModule, unlisted, "none", filesAlone, unlisted, "none", module,
                     files))
            return 1;
        std::printf("%d sites, a name not listed: files+tarnwick %.1f us, files alone %.1f us: "
                    "%.2fx%s\n",
                    sites, module, files, module / files, sites == 1000 ? " (goal 1.1x)" : "");

        // What answering a listed site's subdomain costs: the module alone, next to the
        // hosts file answering for the site itself.
        const QString site = QStringLiteral("site%1.example").arg(sites / 2);
        double subdomain = 0, fromHosts = 0;
        if (!compare(sandbox, "hosts: tarnwick\n", QStringLiteral("m.") + site, "found", filesAlone,
                     site, "found", subdomain, fromHosts))
            return 1;
        std::printf("%d sites, a listed site's subdomain from the module alone %.1f us; the "
                    "site from the hosts file alone %.1f us: %.2fx\n",
                    sites, subdomain, fromHosts, subdomain / fromHosts);
    }

    if (QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty()) {
        std::fprintf(stderr, "valgrind is not installed: no instruction counts\n");
        return 1;
    }
    for (const int sites : {1000, 20000, 200000}) {
        Sandbox sandbox;
        if (!sandbox.prepare(sites, true))
            return 1;
        const QString site = QStringLiteral("site%1.example").arg(sites / 2);
        const struct
        {
            const char *what;
            QString name;
            const char *expected;
        } cases[] = {
            {"a name not listed", QStringLiteral("unlisted.example.org"), "none"},
            {"a deep name not listed", QStringLiteral("a.b.c.d.e.unlisted.example.org"), "none"},
            {"a listed site's subdomain", QStringLiteral("m.") + site, "found"},
            {"a Unicode name not listed", QStringLiteral("m.b\u00fccher.example"), "none"},
        };
        for (const auto &c : cases) {
            const double count = sandbox.instructions(c.name, c.expected);
            if (count < 0)
                return 1;
            std::printf("%d sites, %s: %.0f instructions per lookup in the module (goal under "
                        "5,000)\n",
                        sites, c.what, count);
        }
    }
    return 0;
}
