#include "PrivilegedProcess.h"

#include "base/ConsoleLine.h"
#include "base/Logging.h"

#include <QCoroSignal>
#include <QProcess>

#include <memory>

namespace PrivilegedProcess {

namespace {

// One diagnostic line, whatever the tool printed.
QString oneLine(const QByteArray &output)
{
    QStringList lines = QString::fromUtf8(output).trimmed().split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    return lines.join(QLatin1String("; "));
}

HostsRunResult judge(QProcess &process, const Invocation &run)
{
    const QString err = oneLine(process.readAllStandardError());
    const QString detail = err.isEmpty() ? QString() : QLatin1String(": ") + err;
    if (process.error() == QProcess::FailedToStart)
        return {false,
                QLatin1String("could not start ") + run.program + QLatin1String(": ") +
                    process.errorString(),
                false};
    if (process.exitStatus() == QProcess::CrashExit)
        return {false, run.program + QLatin1String(" was ended by a signal") + detail, false};
    const int code = process.exitCode();
    if (code == 0)
        return {true, {}, false};
    // pkexec answers 126 when the dialog was dismissed and 127 when authorisation failed;
    // neither the shell nor the helper exits with either.
    if (run.elevated && (code == 126 || code == 127))
        return {false,
                QLatin1String("the administrator's consent was not given (") + run.program +
                    QLatin1String(" exited with code ") + QString::number(code) + QLatin1Char(')') +
                    detail,
                false};
    return {false,
            QLatin1String("the command line failed with exit status ") + QString::number(code) +
                detail,
            false};
}

} // namespace

QCoro::Task<HostsRunResult> run(Invocation invocation)
{
    // The process belongs to this coroutine alone; it ends before the coroutine does.
    auto process = std::make_unique<QProcess>();
    process->setProgram(invocation.program);
    process->setArguments(invocation.arguments);
    process->start();
    while (process->state() == QProcess::Starting)
        co_await qCoro(process.get(), &QProcess::stateChanged);
    if (process->state() == QProcess::Running) {
        process->write(invocation.input);
        process->closeWriteChannel();
    }
    while (process->state() != QProcess::NotRunning)
        co_await qCoro(process.get(), &QProcess::stateChanged);

    HostsRunResult result = judge(*process, invocation);
    const QString line =
        result.ok ? QLatin1String("Success: ") + oneLine(process->readAllStandardOutput())
                  : QLatin1String("Error: ") + result.error;
    qCDebug(lcBlocking) << "privileged run finished:" << line;
    printLine(line);
    co_return result;
}

} // namespace PrivilegedProcess
