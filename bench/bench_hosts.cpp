// Times block and unblock runs of many sites against a large hosts file, next to one
// plain `grep -vxF -f` pass over the same file: the least any removal has to cost.
//
// Runs the command lines directly through /bin/sh (no elevation prompt) in a temporary
// directory; the system hosts file is never touched.

#include "blocking/HostsFileBlocker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr int hostsLineCount = 100000;

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs one call and waits for it to end; returns the wall time in ms, or -1.
qint64 timed(const std::function<QCoro::Task<HostsRunResult>()> &call)
{
    QElapsedTimer clock;
    clock.start();
    const HostsRunResult result = QCoro::waitFor(call());
    return result.ok ? clock.elapsed() : -1;
}

qint64 grepFloor(const QString &hostsPath, const QString &patternPath, const QString &outPath)
{
    QElapsedTimer clock;
    clock.start();
    const int status = QProcess::execute(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("LC_ALL=C grep -vxF -f \"$1\" -- \"$2\" >\"$3\""),
         QStringLiteral("sh"), patternPath, hostsPath, outPath});
    return status <= 1 ? clock.elapsed() : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    const QString hosts = dir.filePath(QStringLiteral("hosts"));
    QByteArray original = "127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n";
    for (int i = 2; i < hostsLineCount; ++i)
        original += "0.0.0.0 listed" + QByteArray::number(i) + ".example\n";
    if (!writeFile(hosts, original)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(hosts));
        return 1;
    }

    HostsFileBlocker blocker(hosts, AdminShellRunner(QString()));
    std::printf("hosts file: %d lines\n", hostsLineCount);
    std::printf("%8s %10s %12s %14s\n", "sites", "block ms", "unblock ms", "grep pass ms");
    bool allRestored = true;
    for (const int count : {1000, 10000}) {
        QStringList sites;
        QByteArray patterns;
        for (int i = 0; i < count; ++i) {
            const QByteArray site = "bench" + QByteArray::number(i) + ".example";
            sites.append(QString::fromLatin1(site));
            patterns += "0.0.0.0 " + site + "\n0.0.0.0 www." + site + '\n';
        }
        const qint64 blockMs = timed([&] { return blocker.blockWebsites(sites); });

        const QString patternPath = dir.filePath(QStringLiteral("patterns"));
        writeFile(patternPath, patterns);
        const qint64 floorMs = grepFloor(hosts, patternPath, dir.filePath(QStringLiteral("out")));

        const qint64 unblockMs = timed([&] { return blocker.unblockWebsites(sites); });
        const bool restored = readFile(hosts) == original;
        allRestored = allRestored && restored && blockMs >= 0 && unblockMs >= 0;
        std::printf("%8d %10lld %12lld %14lld%s\n", count, blockMs, unblockMs, floorMs,
                    restored ? "" : "  (file not restored!)");
        std::fflush(stdout);
    }
    return allRestored ? 0 : 1;
}
