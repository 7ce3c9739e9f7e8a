// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// CPU time of tarnwick-hosts-helper's `browsers on` and `browsers off` on a Firefox
// policies.json of many preferences, in a sandbox root (--root) in a temporary directory:
// 1,000 and 10,000 keys, 40,000 (near the most that fits 1 MiB once rewritten) and 87,000
// (which does not: `on` refuses it). Prints the medians; goal: under 200 ms at every size.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int rounds = 5;
constexpr double goalMs = 200;

double childCpuMs()
{
    rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// CPU ms of one run, or -1 when it ends otherwise than with `okStatus`.
double cpuOfRun(const QString &root, const char *state, int okStatus)
{
    const double before = childCpuMs();
    QProcess process;
    process.start(
        QStringLiteral(TARNWICK_HOSTS_HELPER),
        {QStringLiteral("browsers"), QString::fromLatin1(state), QStringLiteral("--root"), root});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != okStatus) {
        std::fprintf(stderr, "browsers %s: %s\n", state,
                     process.readAllStandardError().constData());
        return -1;
    }
    return childCpuMs() - before;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString root = dir.path();
    for (const char *directory : {"/run", "/var/lib", "/etc/firefox/policies"})
        QDir().mkpath(root + QString::fromLatin1(directory));
    const QString policies = root + QStringLiteral("/etc/firefox/policies/policies.json");

    bool met = true;
    std::printf("%-10s %12s %12s\n", "keys", "on (ms CPU)", "off (ms CPU)");
    for (const int keys : {1000, 10000, 40000, 87000}) {
        QByteArray content = "{\"policies\": {\"Preferences\": {";
        for (int i = 0; i < keys; ++i)
            content += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":1";
        content += "}}}";
        // Refused by `on`, and so nothing for `off` to do.
        const bool fits = keys <= 40000;
        std::vector<double> on, off;
        for (int round = 0; round < rounds; ++round) {
            QFile file(policies);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(content) != content.size())
                return 1;
            file.close();
            on.push_back(cpuOfRun(root, "on", fits ? 0 : 65));
            off.push_back(cpuOfRun(root, "off", 0));
        }
        if (std::count(on.begin(), on.end(), -1.0) || std::count(off.begin(), off.end(), -1.0))
            return 1;
        std::printf("%-10d %12.1f %12.1f%s\n", keys, median(on), median(off),
                    fits ? "" : "  (refused: over 1 MiB once rewritten)");
        met = met && median(on) < goalMs && median(off) < goalMs;
    }
    std::printf("goal (under %.0f ms CPU at every size): %s\n", goalMs, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
