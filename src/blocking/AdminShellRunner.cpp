#include "AdminShellRunner.h"

#include "AppleScriptSource.h"
#include "services/ConsoleLine.h"
#include "services/Logging.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThreadPool>

#include <unistd.h>

namespace {

struct Outcome
{
    bool ok = false;
    QString line;
};

// One diagnostic line, whatever the tool printed.
QString oneLine(const QByteArray &output)
{
    QStringList lines = QString::fromUtf8(output).trimmed().split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    return lines.join(QLatin1String("; "));
}

// Blocks the calling worker until the program has read its input and exited.
Outcome run(const QString &program, const QStringList &arguments, const QByteArray &input,
            bool elevated)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted(-1)) {
        return {false, QLatin1String("Error: could not start ") + program + QLatin1String(": ") +
                           process.errorString()};
    }
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);

    const QString err = oneLine(process.readAllStandardError());
    const QString detail = err.isEmpty() ? QString() : QLatin1String(": ") + err;
    if (process.state() != QProcess::NotRunning) {
        // Only reachable when waiting itself failed; do not leave the child behind.
        process.kill();
        process.waitForFinished(-1);
        return {false, QLatin1String("Error: lost track of ") + program + QLatin1String(": ") +
                           process.errorString()};
    }
    if (process.exitStatus() == QProcess::CrashExit) {
        return {false, QLatin1String("Error: ") + program +
                           QLatin1String(" was ended by a signal") + detail};
    }
    const int code = process.exitCode();
    if (code == 0)
        return {true, QLatin1String("Success: ") + oneLine(process.readAllStandardOutput())};
    // pkexec answers 126 when the dialog was dismissed and 127 when authorisation failed;
    // the shell itself never exits with either for our command lines.
    if (elevated && (code == 126 || code == 127)) {
        return {false, QLatin1String("Error: the administrator's consent was not given (") +
                           program + QLatin1String(" exited with code ") + QString::number(code) +
                           QLatin1Char(')') + detail};
    }
    return {false, QLatin1String("Error: the command line failed with exit status ") +
                       QString::number(code) + detail};
}

} // namespace

AdminShellRunner::AdminShellRunner(QString elevationProgram)
    : m_elevationProgram(std::move(elevationProgram))
{}

QString AdminShellRunner::defaultElevationProgram()
{
    return ::geteuid() == 0 ? QString() : QStringLiteral("pkexec");
}

void AdminShellRunner::runAdminShellScript(const QString &commandLine,
                                           BoolCompletion completion) const
{
    const QString elevation = m_elevationProgram;
    QThreadPool::globalInstance()->start([elevation, commandLine,
                                          completion = std::move(completion)]() mutable {
#ifdef Q_OS_MACOS
        Q_UNUSED(elevation);
        // osascript reads the script from standard input when given no file.
        const Outcome outcome = run(QStringLiteral("/usr/bin/osascript"), {},
                                    AppleScriptSource::forCommandLine(commandLine).toUtf8(), false);
#else
        const QStringList shell{QStringLiteral("/bin/sh"), QStringLiteral("-s")};
        const Outcome outcome = elevation.isEmpty()
                                    ? run(shell.first(), shell.mid(1), commandLine.toUtf8(), false)
                                    : run(elevation, shell, commandLine.toUtf8(), true);
#endif
        qCDebug(lcBlocking) << "privileged run finished:" << outcome.line;

        QCoreApplication *app = QCoreApplication::instance();
        if (!app) {
            qCWarning(lcBlocking) << "no application left to report to:" << outcome.line;
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [outcome, completion = std::move(completion)]() {
                printLine(outcome.line);
                if (completion)
                    completion(outcome.ok);
            },
            Qt::QueuedConnection);
    });
}
