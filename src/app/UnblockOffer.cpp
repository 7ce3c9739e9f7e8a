// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UnblockOffer.h"

#include "CheckCommand.h"
#include "DesktopNotifications.h"
#include "NoticeMemory.h"
#include "Notifier.h"
#include "base/Logging.h"
#include "blocking/BlockList.h"

#include <QCoreApplication>
#include <QCoroDBus>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDateTime>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace {

// Offers the user an unblock through a desktop notification and carries it out if accepted. The
// calling side starts the offer as a systemd unit or, failing that, as a detached copy of this
// program given the same options on its command line. The offering side takes a bus name, posts
// the notification, then sits in a local event loop until an answer or one of several endings
// arrives. The bus name must be held before that wait, because losing it is how an older offer
// learns that a newer one has replaced it.
enum class Answer { Ended, Unblock };

QDBusMessage restartUnit()
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
        QStringLiteral("org.freedesktop.systemd1.Manager"), QStringLiteral("RestartUnit"));
    // "replace": a newer offer takes the place of one still waiting.
    message.setArguments({UnblockOffer::unitName(), QStringLiteral("replace")});
    return message;
}

// Under the user's systemd, for the installed program on the usual files only: the unit
// runs exactly that.
bool asUnit(const AppServices::Options &options)
{
    // systemd sets INVOCATION_ID for the units it runs. A custom elevation program rules the unit
    // out, since the restart call carries only the unit's name and no options.
    return qEnvironmentVariableIsSet("INVOCATION_ID") &&
           options.elevationProgram == AppServices::Options().elevationProgram &&
           AppServices::backgroundCheckUnavailableReason(options,
                                                         QCoreApplication::applicationFilePath())
               .isEmpty();
}

bool startDetached(const AppServices::Options &options)
{
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(UnblockOffer::arguments(options));
    // With all three streams on the null device, the child holds no terminal or pipe of the caller
    // open after the caller ends.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const bool started = process.startDetached();
    if (!started)
        qCWarning(lcApp).noquote()
            << "the offer to unblock could not be started:" << process.errorString();
    return started;
}

// The next local midnight: the offer is for its day only.
std::chrono::milliseconds untilTheDayEnds()
{
    const QDateTime now = QDateTime::currentDateTime();
    // startOfDay gives the first valid moment of the date, even where a clock change skips
    // midnight.
    const QDateTime midnight = now.date().addDays(1).startOfDay();
    // At 22:00 on an ordinary day this is 7,200,000 ms; with 200 ms left it is raised to 1000.
    return std::chrono::milliseconds(qMax<qint64>(1000, now.msecsTo(midnight)));
}

// Blocks in a nested event loop until one of the connections below quits it. The answer starts as
// Ended and only the notifier's signal changes it, so every other way out counts as no. The loop
// is the context of each connection, so none outlives the locals captured by reference.
Answer waitForTheAnswer(QDBusConnection bus, NotificationService &service, Notifier &notifier,
                        quint32 id)
{
    QEventLoop loop;
    Answer answer = Answer::Ended;
    QObject::connect(&notifier, &Notifier::unblockChosen, &loop, [&] {
        answer = Answer::Unblock;
        loop.quit();
    });
    QObject::connect(&service, &NotificationService::closed, &loop, [&](quint32 closed) {
        // Other notifications' closings arrive here too, so only this offer's id ends the wait.
        if (closed == id)
            loop.quit();
    });
    // A newer offer took the name; or the service went, with the notification.
    QDBusServiceWatcher server(DesktopNotifications::serviceName(), bus,
                               QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&server, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    QDBusServiceWatcher name(UnblockOffer::busName(), bus,
                             QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(&name, &QDBusServiceWatcher::serviceOwnerChanged, &loop,
                     [&](const QString &, const QString &, const QString &owner) {
                         // The owner is a unique connection name; an empty one, meaning the name
                         // was released, also differs from ours and ends the wait.
                         if (owner != bus.baseService())
                             loop.quit();
                     });
    QTimer dayEnds;
    dayEnds.setSingleShot(true);
    QObject::connect(&dayEnds, &QTimer::timeout, &loop, &QEventLoop::quit);
    dayEnds.start(untilTheDayEnds());
    // A bus that went away (the session ended) sends nothing more.
    QTimer busGone;
    QObject::connect(&busGone, &QTimer::timeout, &loop, [&] {
        if (!bus.isConnected())
            loop.quit();
    });
    // Repeats each minute until the loop ends, as it is not single-shot.
    busGone.start(std::chrono::minutes(1));
    loop.exec();
    return answer;
}

} // namespace

QStringList UnblockOffer::arguments(const AppServices::Options &options)
{
    // The elevation program is joined with "=" so that an empty value still belongs to its option
    // instead of becoming a separate empty word.
    QStringList words{QStringLiteral("--offer-unblock"), QStringLiteral("--hosts-file"),
                      options.hostsFile,
                      QStringLiteral("--elevation-program=") + options.elevationProgram};
    if (!options.configFile.isEmpty())
        words << QStringLiteral("--config") << options.configFile;
    return words;
}

QCoro::Task<bool> UnblockOffer::start(AppServices::Options options)
{
    if (asUnit(options)) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QDBusPendingReply<QDBusObjectPath> job = bus.asyncCall(restartUnit(), 3000);
        // Suspends the coroutine without blocking the event loop; an error reply, or none within
        // 3000 ms, falls through to the detached process.
        co_await job;
        if (!job.isError())
            co_return true;
        qCInfo(lcApp).noquote() << "the offer's unit could not be started:"
                                << job.error().message();
    }
    co_return startDetached(options);
}

int UnblockOffer::exec(const AppServices::Options &options)
{
    CheckCommand::quietDiagnostics();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return 1;
    // An older offer still waiting loses the name and ends; its notification is replaced.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> named =
        bus.interface()->registerService(busName(),
                                         QDBusConnectionInterface::ReplaceExistingService,
                                         QDBusConnectionInterface::AllowReplacement);
    if (!named.isValid() || named.value() != QDBusConnectionInterface::ServiceRegistered)
        return 1;

    DesktopNotifications service;
    NoticeMemory memory;
    Notifier notifier(&service, &memory);
    const int sites = int(JsonPreferencesStore(options.preferencesFile)
                              .object(BlockList::storageKey())
                              .toList()
                              .size());
    const quint32 id = QCoro::waitFor(notifier.postOffer(sites));
    if (id == 0) {
        // Not said after all: the next check offers again.
        memory.forget(NoticeDecision::Kind::GoalsDone);
        return 1;
    }
    if (waitForTheAnswer(bus, service, notifier, id) != Answer::Unblock)
        return 0;
    // Released only after the wait, whose owner watcher would otherwise take this for a newer
    // offer and end it.
    bus.interface()->unregisterService(busName());
    // The user asked: the unblock runs, with the administrator's prompt.
    return CheckCommand::exec(options, CheckCommand::Unblock::Run);
}
