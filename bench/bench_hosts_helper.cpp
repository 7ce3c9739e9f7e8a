// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// Times tarnwick-hosts-helper unblocking and blocking 10,000 names on a 100,000-line hosts
// file, side by side with one `grep -vxF -f patterns hosts > out` pass over the same file
// (the least a removal can cost), and prints the medians and the ratios.
//
// Everything happens in a temporary directory; the system hosts file is never touched.
// The rounds interleave the three commands so that a change of machine load hits all alike.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Prepares one set of input files, then runs the helper's unblock, grep and the helper's block in
// every round, putting the original hosts file back before each command so that all start from the
// same bytes. timedRun() returns a wall time or -1, and the three series are searched for -1 after
// the last round. The helper's unblock result is also compared byte for byte with grep's output,
// so the exit status covers correctness as well as failed runs.
constexpr int hostsLineCount = 100000;
constexpr int nameCount = 10000;
// Odd, so that the median is a real sample: the fifth of nine sorted values.
constexpr int rounds = 9;

// A short write counts as a failure. Truncate matters because the same hosts file is rewritten
// many times, and the tail of a longer version would otherwise remain.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Wall time in ms of one run from start to exit, or -1 when it fails.
double timedRun(const QString &program, const QStringList &arguments, const QString &input,
                const QString &output, int okStatus)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The C locale makes grep compare plain bytes, without the cost of decoding multibyte text.
    // The helper gets the same environment.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    // With no input file the child reads end of file at once and does not wait on a pipe.
    process.setStandardInputFile(input.isEmpty() ? QProcess::nullDevice() : input);
    // The child writes straight to the file, so passing its output through this process does not
    // add to the time.
    process.setStandardOutputFile(output.isEmpty() ? QProcess::nullDevice() : output);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    // waitForFinished() is also false when the program could not be started or is still running
    // after 60 seconds. The exit code means something only after a normal exit, so it is tested
    // last.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != okStatus) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return -1;
    }
    return clock.nsecsElapsed() / 1e6;
}

// Sorts its own copy and needs at least one value. For an even count it would take the upper of
// the two middle ones.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    const QString hosts = dir.filePath(QStringLiteral("hosts"));
    const QString removeNames = dir.filePath(QStringLiteral("remove-names"));
    const QString addNames = dir.filePath(QStringLiteral("add-names"));
    const QString patterns = dir.filePath(QStringLiteral("patterns"));
    const QString grepOut = dir.filePath(QStringLiteral("grep-out"));

    // These two lines and the loop's numbers 2 to 99,999 make up the 100,000 lines.
    QByteArray original = "127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n";
    QByteArray removeList, addList, patternList;
    for (int i = 2; i < hostsLineCount; ++i) {
        const QByteArray site = "listed" + QByteArray::number(i) + ".example";
        original += "0.0.0.0 " + site + '\n';
        // Every tenth listed site goes, spread over the whole file.
        if (i % 10 == 0 && removeList.count('\n') < nameCount) {
            // The helper reads bare names, while grep -x matches whole lines and so needs the full
            // hosts entry as its pattern.
            removeList += site + '\n';
            patternList += "0.0.0.0 " + site + '\n';
        }
    }
    // None of these names is in the hosts file yet, so a block has to add them and cannot just
    // find them present.
    for (int i = 0; i < nameCount; ++i)
        addList += "added" + QByteArray::number(i) + ".example\n";
    if (!writeFile(hosts, original) || !writeFile(removeNames, removeList) ||
        !writeFile(addNames, addList) || !writeFile(patterns, patternList)) {
        std::fprintf(stderr, "cannot write the files in %s\n", qPrintable(dir.path()));
        return 1;
    }

    const QString helper = QStringLiteral(TARNWICK_HOSTS_HELPER);
    std::vector<double> unblockMs, blockMs, grepMs;
    bool sameAsGrep = true;
    for (int round = 0; round < rounds; ++round) {
        writeFile(hosts, original);
        unblockMs.push_back(
            timedRun(helper, {QStringLiteral("unblock"), QStringLiteral("--hosts-file"), hosts},
                     removeNames, QString(), 0));
        // Has to be read before the next step overwrites the file with the original.
        const QByteArray unblocked = readFile(hosts);

        writeFile(hosts, original);
        // grep exits with 0 when at least one line is selected. The localhost lines match no
        // pattern, so 0 is the expected status.
        grepMs.push_back(timedRun(QStringLiteral("grep"),
                                  {QStringLiteral("-vxF"), QStringLiteral("-f"), patterns, hosts},
                                  QString(), grepOut, 0));
        // Once false this stays false, so a single differing round is enough to fail the run.
        sameAsGrep = sameAsGrep && unblocked == readFile(grepOut);

        writeFile(hosts, original);
        blockMs.push_back(timedRun(helper,
                                   {QStringLiteral("block"), QStringLiteral("--hosts-file"), hosts},
                                   addNames, QString(), 0));
    }
    // Comparing doubles exactly works because timedRun() returns the literal -1. This comes before
    // the medians, since a -1 would sort to the front and shift them.
    for (const auto *series : {&unblockMs, &blockMs, &grepMs}) {
        if (std::find(series->begin(), series->end(), -1.0) != series->end())
            return 1;
    }

    const double grep = median(grepMs);
    std::printf("hosts file: %d lines, %lld bytes; %d names; median of %d runs\n", hostsLineCount,
                static_cast<long long>(original.size()), nameCount, rounds);
    std::printf("%-34s %9.2f ms\n", "grep -vxF -f patterns (reference)", grep);
    // The last column is relative to grep: 30 ms against 20 ms prints 1.50x.
    std::printf("%-34s %9.2f ms  %5.2fx grep\n", "helper unblock", median(unblockMs),
                median(unblockMs) / grep);
    std::printf("%-34s %9.2f ms  %5.2fx grep\n", "helper block", median(blockMs),
                median(blockMs) / grep);
    std::printf("unblock result same as grep's output: %s\n", sameAsGrep ? "yes" : "NO");
    // The ratios do not affect the exit status; a slow helper with the right result still ends
    // with 0.
    return sameAsGrep ? 0 : 1;
}
