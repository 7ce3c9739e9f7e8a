// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// Times one user's one-name block while another user runs password-less blocks in 12 loops
// at once, each adding a new name to a 31 MB hosts file, as pkexec would run them (as root,
// PKEXEC_UID set). Prints the time of one such block with no loops running, each of the
// timed blocks and their median and worst; fails when the worst is 5 s or more.
//
// Runs as root in a private mount namespace (unshare) where /etc is a temporary directory
// and /run and /var/lib are empty: the system's own files are never touched.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int loops = 12;
constexpr int timedBlocks = 7;
constexpr qint64 hostsBytes = 31 * 1000 * 1000;

} // namespace

int main()
{
    if (geteuid() != 0) {
        std::fprintf(stderr, "needs root, for a private mount namespace\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString etc = dir.filePath(QStringLiteral("etc"));
    if (!dir.isValid() || !QDir().mkpath(etc)) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    QByteArray hosts = "127.0.0.1 localhost\n";
    for (int i = 0; hosts.size() < hostsBytes; ++i)
        hosts += "0.0.0.0 listed" + QByteArray::number(i) + ".adlist.example\n";
    QFile file(etc + QStringLiteral("/hosts"));
    if (!file.open(QIODevice::WriteOnly) || file.write(hosts) != hosts.size()) {
        std::fprintf(stderr, "cannot write the hosts file\n");
        return 1;
    }
    file.close();

    // The loops run until the timed blocks are done; each timed block prints its ms.
    const QString script = QStringLiteral(R"sh(
        mount --bind "$2" /etc && mount -t tmpfs -o mode=0755 tmpfs /run &&
            mount -t tmpfs -o mode=0755 tmpfs /var/lib || exit 1
        helper=$1 loops=$3 timed=$4
        start=$(date +%s%N)
        echo alone.example | PKEXEC_UID=1001 "$helper" block || echo "failed"
        end=$(date +%s%N)
        echo "alone $(( (end - start) / 1000000 ))"
        i=0
        while [ "$i" -lt "$loops" ]; do
            (n=0; while [ ! -e /run/stop ]; do
                echo "loop$i-$n.example" | PKEXEC_UID=1000 "$helper" block 2>/dev/null
                n=$((n + 1))
            done; echo "$n" >/run/count-$i) &
            i=$((i + 1))
        done
        sleep 2
        t=0
        while [ "$t" -lt "$timed" ]; do
            start=$(date +%s%N)
            echo "mine$t.example" | PKEXEC_UID=1001 "$helper" block || echo "failed"
            end=$(date +%s%N)
            echo "ms $(( (end - start) / 1000000 ))"
            t=$((t + 1))
            sleep 0.3
        done
        touch /run/stop
        wait
        s=0; for f in /run/count-*; do s=$((s + $(cat "$f"))); done
        echo "loop blocks $s"
        grep -c ' 1000$' /var/lib/tarnwick/blocked-names | sed 's/^/recorded for the loops /'
    )sh");
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("unshare"),
                  {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                   QStringLiteral("private"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                   script, QStringLiteral("sh"), QStringLiteral(TARNWICK_HOSTS_HELPER), etc,
                   QString::number(loops), QString::number(timedBlocks)});
    if (!process.waitForFinished(600000)) {
        std::fprintf(stderr, "timed out\n");
        return 1;
    }
    QList<int> times;
    int alone = -1;
    QByteArray rest;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("ms "))
            times += line.mid(3).toInt();
        else if (line.startsWith("alone "))
            alone = line.mid(6).toInt();
        else if (!line.isEmpty())
            rest += line + '\n';
    }
    if (times.size() != timedBlocks || rest.contains("failed")) {
        std::fprintf(stderr, "the timed blocks did not all succeed:\n%s", rest.constData());
        return 1;
    }
    std::printf("hosts file: %lld bytes; %d loops of password-less blocks by uid 1000\n",
                static_cast<long long>(hosts.size()), loops);
    std::printf("one-name block by uid 1001 alone: %d ms\n", alone);
    std::printf("one-name blocks by uid 1001 meanwhile, ms:");
    for (const int ms : times)
        std::printf(" %d", ms);
    QList<int> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("\nmedian %d ms, worst %d ms (goal: under 5000 ms)\n%s", sorted[sorted.size() / 2],
                sorted.last(), rest.constData());
    return sorted.last() < 5000 ? 0 : 1;
}
