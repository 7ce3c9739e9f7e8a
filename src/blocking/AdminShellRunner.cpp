#include "AdminShellRunner.h"

#include "AppleScriptSource.h"
#include "base/ConsoleLine.h"
#include "base/Logging.h"

#include <QCoroSignal>
#include <QProcess>

#include <memory>

#include <unistd.h>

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

struct Invocation
{
    QString program;
    QStringList arguments;
    QByteArray input;
    bool elevated = false;
};

Invocation invocationFor(const QString &elevation, const QString &commandLine)
{
#ifdef Q_OS_MACOS
    Q_UNUSED(elevation);
    // osascript reads the script from standard input when given no file.
    return {QStringLiteral("/usr/bin/osascript"), {},
            AppleScriptSource::forCommandLine(commandLine).toUtf8(), false};
#else
    const QStringList shell{QStringLiteral("/bin/sh"), QStringLiteral("-s")};
    if (elevation.isEmpty())
        return {shell.first(), shell.mid(1), commandLine.toUtf8(), false};
    return {elevation, shell, commandLine.toUtf8(), true};
#endif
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
    // the shell itself never exits with either for our command lines.
    if (run.elevated && (code == 126 || code == 127))
        return {false,
                QLatin1String("the administrator's consent was not given (") + run.program +
                    QLatin1String(" exited with code ") + QString::number(code) +
                    QLatin1Char(')') + detail,
                false};
    return {false,
            QLatin1String("the command line failed with exit status ") + QString::number(code) +
                detail,
            false};
}

} // namespace

AdminShellRunner::AdminShellRunner(QString elevationProgram)
    : m_elevationProgram(std::move(elevationProgram))
{}

QString AdminShellRunner::defaultElevationProgram()
{
    return ::geteuid() == 0 ? QString() : QStringLiteral("pkexec");
}

QCoro::Task<HostsRunResult> AdminShellRunner::runAdminShellScript(QString commandLine) const
{
    const Invocation run = invocationFor(m_elevationProgram, commandLine);
    // The process belongs to this coroutine alone; it ends before the coroutine does.
    auto process = std::make_unique<QProcess>();
    process->setProgram(run.program);
    process->setArguments(run.arguments);
    process->start();
    while (process->state() == QProcess::Starting)
        co_await qCoro(process.get(), &QProcess::stateChanged);
    if (process->state() == QProcess::Running) {
        process->write(run.input);
        process->closeWriteChannel();
    }
    while (process->state() != QProcess::NotRunning)
        co_await qCoro(process.get(), &QProcess::stateChanged);

    HostsRunResult result = judge(*process, run);
    const QString line = result.ok
                             ? QLatin1String("Success: ") + oneLine(process->readAllStandardOutput())
                             : QLatin1String("Error: ") + result.error;
    qCDebug(lcBlocking) << "privileged run finished:" << line;
    printLine(line);
    co_return result;
}
