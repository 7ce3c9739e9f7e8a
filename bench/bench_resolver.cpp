// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// What the resolver module adds to a lookup. In private mount namespaces (root: a test
// /etc and the build tree's module shown in glibc's library folder), getaddrinfo of a name
// that is not listed, with the hosts file holding the listed sites' lines as Tarnwick
// writes them, `hosts: files tarnwick` and the module's list of the same sites, against
// `hosts: files` alone; for 1,000 and 10,000 sites. Then a listed site's subdomain answered
// by the module alone (`hosts: tarnwick`), next to the site answered by the hosts file alone.
//
// Fresh processes, the configurations alternated, median of 9 rounds.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int rounds = 9;
constexpr int lookupsPerRound = 2000;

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
    bool prepare(int sites)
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
        QByteArray list;
        for (int i = 0; i < sites; ++i) {
            const QByteArray site = "site" + QByteArray::number(i) + ".example";
            hosts += "0.0.0.0 " + site + "\n0.0.0.0 www." + site + "\n";
            list += site + '\n';
        }
        return writeFile(etc + QStringLiteral("/hosts"), hosts) &&
               writeFile(etc + QStringLiteral("/tarnwick/blocked-domains"), list) &&
               QFile::link(QStringLiteral(TARNWICK_RESOLVER_MODULE),
                           modules + QStringLiteral("/libnss_tarnwick.so.2"));
    }

    // Mean microseconds per lookup in one fresh process, or -1.
    double lookups(const QByteArray &nsswitch, const QString &name, const char *expected)
    {
        if (!writeFile(dir_.filePath(QStringLiteral("etc/nsswitch.conf")), nsswitch))
            return -1;
        QProcess process;
        process.start(QStringLiteral("unshare"),
                      {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                       QStringLiteral("private"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                       QStringLiteral(R"sh(
            files=$(ldconfig -p | awk '$1 == "libnss_files.so.2" { print $NF; exit }')
            libdir=$(dirname "$(readlink -f "$files")")
            mount --bind "$1/etc" /etc &&
                mount -t overlay tarnwick-bench -o "lowerdir=$1/modules:$libdir" "$libdir" &&
                exec "$2" "$3" "$4")sh"),
                       QStringLiteral("sh"), dir_.path(), QStringLiteral(TARNWICK_RESOLVER_LOOKUPS),
                       name, QString::number(lookupsPerRound)});
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            std::fprintf(stderr, "lookups failed: %s\n",
                         process.readAllStandardError().constData());
            return -1;
        }
        const QList<QByteArray> out = process.readAllStandardOutput().trimmed().split(' ');
        if (out.size() != 2 || out[1] != expected) {
            std::fprintf(stderr, "%s answered %s, not %s\n", qPrintable(name),
                         out.value(1).constData(), expected);
            return -1;
        }
        return out[0].toDouble();
    }

private:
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
                    sites, module, files, module / files, sites == 1000 ? " (goal 1.5x)" : "");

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
    return 0;
}
