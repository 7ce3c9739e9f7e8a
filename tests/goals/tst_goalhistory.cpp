// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BorrowedToken.h"
#include "EmulatorSupport.h"
#include "FaultRelay.h"
#include "InMemoryAccountService.h"
#include "InMemoryGoalHistoryLookup.h"
#include "InMemorySecretStore.h"
#include "LocalDays.h"
#include "RenewingAccounts.h"
#include "ScriptedHttpServer.h"
#include "accounts/FirebaseAccountService.h"
#include "cloud/FirebaseAuthError.h"
#include "goals/FirestoreGoalHistory.h"
#include "goals/GoalDocumentPath.h"
#include "goals/GoalHistory.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Gives a clock that stands still at noon local time, far from either midnight. The day is
// captured by value, so the clock may outlive the caller's variable.
Clock clockAt(QDate day)
{
    return [day] { return QDateTime(day, QTime(12, 0)); };
}

// Firestore's REST form wraps each value in an object named after its type, so `true` becomes
// {"allGoalsComplete":{"booleanValue":true}}.
QJsonObject goalsField(bool complete)
{
    return {{QStringLiteral("allGoalsComplete"),
             QJsonObject{{QStringLiteral("booleanValue"), complete}}}};
}

// Counts what goes out, by URL.
class CountingNetwork : public QNetworkAccessManager
{
public:
    // In the order sent. Only requests made through this manager are listed, so sign-ins over
    // `m_network` do not disturb the counts.
    QList<QUrl> requested;

    // How many requests listed the collection that ends in `monthPathEnd` (e.g. "2025/01").
    int listsOf(const QString &monthPathEnd) const
    {
        // `path()` leaves out the query, so further pages of a month, which differ only there,
        // count towards the same month.
        return int(std::count_if(requested.cbegin(), requested.cend(), [&](const QUrl &url) {
            return url.path().endsWith(QStringLiteral("/GoalCompletionDates/") + monthPathEnd);
        }));
    }

protected:
    // Every get, post or other operation of the manager passes through here, so noting the URL at
    // this one point misses none. The request itself goes on unchanged.
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *body) override
    {
        requested.append(request.url());
        return QNetworkAccessManager::createRequest(operation, request, body);
    }
};

// The message in this body is the one expected as the error when the renewed token is refused as
// well.
QByteArray unauthenticatedBody()
{
    return QByteArrayLiteral(
        R"({"error":{"code":401,"status":"UNAUTHENTICATED","message":"Request had invalid authentication credentials."}})");
}

// One page of March 2025 for user u1, with a complete record for each day number: {7, 9} gives
// documents for 7 and 9 March. It carries no `nextPageToken`, so the month ends with this page.
QByteArray monthBody(const QList<int> &completeDays)
{
    QJsonArray documents;
    for (int day : completeDays)
        documents.append(
            QJsonObject{{QStringLiteral("name"),
                         QStringLiteral("projects/stand-in/databases/(default)/documents/") +
                             goalDocumentPath(QStringLiteral("u1"), QDate(2025, 3, day))},
                        {QStringLiteral("fields"), goalsField(true)}});
    return QJsonDocument(QJsonObject{{QStringLiteral("documents"), documents}})
        .toJson(QJsonDocument::Compact);
}

// Works on its own copy. Tests compare through it where the order in which the days were read does
// not matter.
QList<QDate> sorted(QList<QDate> days)
{
    std::sort(days.begin(), days.end());
    return days;
}

} // namespace

// Reads against the Auth and Firestore emulators, with the security rules that let a
// user read only their own goal records; the model's own rules over records in memory.
class TestGoalHistory : public QObject
{
    Q_OBJECT

private:
    // Declared before `m_accounts`, which holds pointers to this and to `m_secrets`: members are
    // destroyed in reverse order, so the service goes first.
    QNetworkAccessManager m_network;
    InMemorySecretStore m_secrets;
    std::unique_ptr<FirebaseAccountService> m_accounts;

    QString signInNewAccount(const QString &prefix)
    {
        return EmulatorSupport::signUpNewAccount(m_accounts.get(), prefix);
    }

    // Returns the result instead of checking it here, so that the caller's QVERIFY ends the test
    // itself. The warning names the day and the reason, which the failed QVERIFY alone would not
    // show.
    static bool seed(const QString &uid, QDate day, const QJsonObject &fields)
    {
        QString error;
        const bool ok = EmulatorSupport::putDocument(goalDocumentPath(uid, day), fields, &error);
        if (!ok)
            qWarning("seeding %s failed: %s", qPrintable(day.toString(Qt::ISODate)),
                     qPrintable(error));
        return ok;
    }

    // Goes through the roles a view would read rather than `isComplete`, so the model's rows are
    // tested too. The days come in row order and are left unsorted, so a comparison also checks
    // that order.
    static QList<QDate> completeDaysShown(const GoalHistory &history)
    {
        QList<QDate> days;
        for (int row = 0; row < history.rowCount(); ++row) {
            const QModelIndex index = history.index(row);
            if (index.data(GoalHistory::CompleteRole).toBool())
                days.append(QDate::fromString(index.data(GoalHistory::IsoDateRole).toString(),
                                              Qt::ISODate));
        }
        return days;
    }

    // Both ends are included: 1 to 7 December gives seven days. A `last` before `first` gives an
    // empty list.
    static QList<QDate> range(QDate first, QDate last)
    {
        QList<QDate> days;
        for (QDate day = first; day <= last; day = day.addDays(1))
            days.append(day);
        return days;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode sends the standard locations to separate directories, away from the user's own
        // settings and data.
        QStandardPaths::setTestModeEnabled(true);
        countDaysInLocalTime();
        // Fixes the language, so that expected month names such as "Dec" do not depend on the
        // machine that runs the test.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        TARNWICK_REQUIRE_EMULATORS();
        m_accounts = std::make_unique<FirebaseAccountService>(&m_network, &m_secrets,
                                                              EmulatorSupport::config());
        m_accounts->startCloudServices();
    }

    // Tuesday 4 February 2025: the weeks shown run from Monday 18 November 2024, across
    // three month boundaries, with a streak that spans one of them.
    void readsTheWeeksShownOneRequestPerMonth()
    {
        const QString uid = signInNewAccount(QStringLiteral("history"));
        QVERIFY(!uid.isEmpty());
        const QDate today(2025, 2, 4);
        // Before the first day shown but in November, which is read anyway: the record arrives
        // with the month and has to be left out by its date.
        const QList<QDate> dayBeforeTheWeeks{QDate(2024, 11, 10)};
        const QList<QDate> best = range(QDate(2024, 12, 1), QDate(2024, 12, 7));
        // Five days across the end of January: 30 and 31 January, then 1 to 3 February. The run
        // joins records from two separate reads.
        const QList<QDate> current = range(QDate(2025, 1, 30), QDate(2025, 2, 3));
        // After today, yet in February, which is read as well; it must add neither a row nor a
        // streak.
        const QList<QDate> afterToday{QDate(2025, 2, 10)};
        for (const QList<QDate> &days : {dayBeforeTheWeeks, best, current, afterToday})
            for (const QDate &day : days)
                QVERIFY(seed(uid, day, goalsField(true)));
        // The very first day shown, which must be counted: the range includes its start.
        QVERIFY(seed(uid, QDate(2024, 11, 18), goalsField(true)));
        QVERIFY(seed(uid, QDate(2025, 1, 15), goalsField(false)));
        // Today has a record but is not complete, so the current streak is the run that ended
        // yesterday.
        QVERIFY(seed(uid, today, goalsField(false)));
        // The flag holds the text "true" instead of a boolean, and such a record does not count as
        // complete.
        QVERIFY(seed(uid, QDate(2025, 1, 20),
                     {{QStringLiteral("allGoalsComplete"),
                       QJsonObject{{QStringLiteral("stringValue"), QStringLiteral("true")}}}}));
        // Days the gate would not count either: the flag over an open goal, and a record
        // completed the day before it began here.
        QJsonObject flagOverOpenGoal = goalsField(true);
        flagOverOpenGoal.insert(
            QStringLiteral("goals"),
            QJsonDocument::fromJson(R"({"arrayValue":{"values":[{"mapValue":{"fields":{
                "title":{"stringValue":"Walk"},"done":{"booleanValue":false}}}}]}})")
                .object());
        QVERIFY(seed(uid, QDate(2025, 1, 21), flagOverOpenGoal));
        QJsonObject completedEarly = goalsField(true);
        // The record is for 22 January, but its time is the start of the 21st in local time,
        // written in UTC as Firestore timestamps are.
        completedEarly.insert(
            QStringLiteral("updatedAt"),
            QJsonObject{{QStringLiteral("timestampValue"),
                         QDate(2025, 1, 21).startOfDay().toUTC().toString(Qt::ISODate)}});
        QVERIFY(seed(uid, QDate(2025, 1, 22), completedEarly));

        // A manager of its own, so that the count at the end holds only what the history asked
        // for.
        CountingNetwork network;
        FirestoreGoalHistory lookup(m_accounts.get(),
                                    EmulatorSupport::config().firestoreDocumentsUrl(), &network);
        GoalHistory history(&lookup, clockAt(today));
        // Checks the model's signals and indexes whenever it changes and reports a breach as a
        // test failure. It is attached before the load so that it watches the rows arrive.
        QAbstractItemModelTester tester(&history,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCoro::waitFor(history.load());

        QCOMPARE(history.errorText(), QString());
        QCOMPARE(history.firstDay(), QDate(2024, 11, 18));
        // 13 days of November, 31 of December, 31 of January and 4 of February: eleven full weeks,
        // then Monday and Tuesday.
        QCOMPARE(history.rowCount(), 79);
        // Thirteen days in all: 18 November, the seven of the best run and the five of the current
        // one. The records of 15, 20, 21 and 22 January and of today are absent, though each was
        // read.
        QCOMPARE(completeDaysShown(history), QList<QDate>{QDate(2024, 11, 18)} + best + current);
        QCOMPARE(history.currentStreak(), 5);
        QCOMPARE(history.bestStreak(), 7);
        const QModelIndex last = history.index(history.rowCount() - 1);
        QCOMPARE(last.data(GoalHistory::IsoDateRole).toString(), QStringLiteral("2025-02-04"));
        QVERIFY(last.data(GoalHistory::TodayRole).toBool());
        QVERIFY(!history.index(history.rowCount() - 2).data(GoalHistory::TodayRole).toBool());
        // The first week's own month would crowd December's name in the next column.
        QCOMPARE(history.monthLabels(), (QStringList{{},
                                                     QStringLiteral("Dec"),
                                                     {},
                                                     {},
                                                     {},
                                                     {},
                                                     QStringLiteral("Jan"),
                                                     {},
                                                     {},
                                                     {},
                                                     QStringLiteral("Feb"),
                                                     {}}));

        // The total together with one list per month rules out any extra request, such as one for
        // each day.
        QCOMPARE(network.requested.size(), 4);
        for (const char *month : {"2024/11", "2024/12", "2025/01", "2025/02"})
            QVERIFY2(network.listsOf(QString::fromLatin1(month)) == 1, month);
    }

    void pagesThroughAMonth()
    {
        const QString uid = signInNewAccount(QStringLiteral("pages"));
        QVERIFY(!uid.isEmpty());
        const QList<QDate> days = range(QDate(2025, 1, 6), QDate(2025, 1, 10));
        for (const QDate &day : days)
            QVERIFY(seed(uid, day, goalsField(true)));

        CountingNetwork network;
        // The last argument is the page size. Five records at two a page take three requests, with
        // 2, 2 and 1 records.
        FirestoreGoalHistory lookup(m_accounts.get(),
                                    EmulatorSupport::config().firestoreDocumentsUrl(), &network, 2);
        const GoalMonthRecords month = QCoro::waitFor(lookup.fetchMonth(2025, 1));

        QCOMPARE(month.errorMessage, QString());
        // All five days must be there, so the pages are added up and a later one does not replace
        // those before it.
        QCOMPARE(sorted(month.completeDays), days);
        QCOMPARE(network.listsOf(QStringLiteral("2025/01")), 3);
        QCOMPARE(network.requested.size(), 3);
    }

    // A proxy that answers a month's next page with a token or a record already read would
    // be paged through up to the bound: the read fails at the first repeat instead.
    void aMonthWhosePagesRepeatFails_data()
    {
        QTest::addColumn<bool>("sameToken");
        QTest::newRow("the same page token again") << true;
        QTest::newRow("a record read before") << false;
    }
    void aMonthWhosePagesRepeatFails()
    {
        QFETCH(bool, sameToken);
        const QString uid = signInNewAccount(QStringLiteral("replay"));
        QVERIFY(!uid.isEmpty());
        const QDate day(2025, 1, 6);
        // Three records at one a page, so the month really has a next page after the first.
        for (int i = 0; i < 3; ++i)
            QVERIFY(seed(uid, day.addDays(i), goalsField(true)));
        const QUrl documents = EmulatorSupport::config().firestoreDocumentsUrl();
        // Without its path the URL keeps scheme, host and port, which is where the relay passes
        // requests on to. The lookup is given the address through the relay further down.
        FaultRelay relay(QUrl(documents.toString(QUrl::RemovePath)));
        // The full resource name of the record for 6 January, the same as on the emulator's first
        // page, so that the replayed document is recognised as one already read.
        const QString name =
            QStringLiteral("projects/%1/databases/(default)/documents/%2")
                .arg(EmulatorSupport::config().projectId, goalDocumentPath(uid, day));
        FaultRelay::Rule replay;
        replay.fault = FaultRelay::Fault::OtherJson;
        // An empty page with the token it was asked with, or the first record again.
        QJsonObject body{{QStringLiteral("nextPageToken"),
                          sameToken ? QStringLiteral("again") : QStringLiteral("fresh")}};
        if (!sameToken)
            body.insert(QStringLiteral("documents"),
                        QJsonArray{QJsonObject{{QStringLiteral("name"), name}}});
        replay.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        // The repeated record needs a first real page to repeat, so one request is let through to
        // the emulator before the replay takes over. The repeated token needs none: the first
        // replayed page hands out "again" and the second hands it out once more.
        if (!sameToken) {
            FaultRelay::Rule pass;
            pass.times = 1;
            relay.addRule(pass);
        }
        relay.addRule(replay);

        FirestoreGoalHistory lookup(m_accounts.get(), relay.through(documents), &m_network, 1);
        const GoalMonthRecords month = QCoro::waitFor(lookup.fetchMonth(2025, 1));

        QCOMPARE(month.errorMessage, QStringLiteral("The server kept sending more pages."));
        // The second request is the first that can show a repeat in either case, and no third one
        // follows it.
        QCOMPARE(int(relay.seen.size()), 2);
    }

    void anotherUsersRecordsAreRefused()
    {
        // The order matters: the owner signs up first, so that the second account is the one
        // `m_accounts` is signed in with when the history is read.
        const QString owner = signInNewAccount(QStringLiteral("owner"));
        QVERIFY(!owner.isEmpty());
        const QDate today(2025, 3, 5);
        QVERIFY(seed(owner, today, goalsField(true)));
        // Someone else, signed in with their own real token, lists the owner's months.
        QVERIFY(!signInNewAccount(QStringLiteral("intruder")).isEmpty());
        // Pairs the owner's user id with the token of the account now signed in, so the request
        // asks for the owner's path with someone else's credentials.
        BorrowedToken borrowed(owner, m_accounts.get());

        FirestoreGoalHistory lookup(&borrowed, EmulatorSupport::config().firestoreDocumentsUrl(),
                                    &m_network);
        GoalHistory history(&lookup, clockAt(today));
        QAbstractItemModelTester tester(&history,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCoro::waitFor(history.load());

        QCOMPARE(
            history.errorText(),
            QStringLiteral("The history could not be read: Missing or insufficient permissions."));
        QVERIFY(completeDaysShown(history).isEmpty());
        // A refused read must end the loading state too, or a view would go on waiting.
        QVERIFY(!history.loading());
    }

    // Each row scripts the server's answers in order and names the tokens that must be sent. Where
    // the read has to stop early, the script holds one answer more than is used: a further request
    // would get the 200 and its days, and the row would fail.
    void refusedTokenIsRenewedOnce_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QByteArrayList>("bodies");
        QTest::addColumn<QStringList>("tokensSent");
        QTest::addColumn<QList<QDate>>("completeDays");
        QTest::addColumn<QString>("errorMessage");

        const QStringList both{QStringLiteral("Bearer stale-token"),
                               QStringLiteral("Bearer fresh-token")};
        QTest::newRow("401, then the month with a new token")
            << QList<int>{401, 200} << QByteArrayList{unauthenticatedBody(), monthBody({7, 9})}
            << both << QList<QDate>{QDate(2025, 3, 7), QDate(2025, 3, 9)} << QString();
        // Two refusals end the read. The third answer would give 7 March, so the empty list of
        // days and the two tokens show that there is no second renewal.
        QTest::newRow("the new token is refused too")
            << QList<int>{401, 401, 200}
            << QByteArrayList{unauthenticatedBody(), unauthenticatedBody(), monthBody({7})} << both
            << QList<QDate>{} << QStringLiteral("Request had invalid authentication credentials.");
        // A 403 is final after one request with the first token. The error is a fixed text, and
        // the server's own "rule trace" does not reach the user.
        QTest::newRow("permission denied is not about the token")
            << QList<int>{403, 200}
            << QByteArrayList{QByteArrayLiteral(
                                  R"({"error":{"code":403,"status":"PERMISSION_DENIED","message":"rule trace"}})"),
                              monthBody({7})}
            << QStringList{QStringLiteral("Bearer stale-token")} << QList<QDate>{}
            << QStringLiteral("Missing or insufficient permissions.");
    }
    void refusedTokenIsRenewedOnce()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QByteArrayList, bodies);
        QFETCH(QStringList, tokensSent);
        QFETCH(QList<QDate>, completeDays);
        QFETCH(QString, errorMessage);
        QList<ScriptedHttpServer::Answer> answers;
        // Pairs the two columns by position, so a row needs as many bodies as statuses.
        for (qsizetype i = 0; i < statuses.size(); ++i)
            answers.append({statuses.at(i), bodies.at(i)});
        ScriptedHttpServer server(answers);
        RenewingAccounts accounts;

        FirestoreGoalHistory lookup(&accounts, server.documentsUrl(), &m_network);
        const GoalMonthRecords month = QCoro::waitFor(lookup.fetchMonth(2025, 3));

        QCOMPARE(month.errorMessage, errorMessage);
        QCOMPARE(sorted(month.completeDays), completeDays);
        QStringList authorizations;
        for (const ScriptedHttpServer::Request &request : std::as_const(server.requests))
            authorizations.append(QString::fromLatin1(request.authorization));
        // Compares count and order at once: the stale token first and, if there is a second
        // request, the fresh one.
        QCOMPARE(authorizations, tokensSent);
        // The request repeated with the new token must ask for the same month as the first. The
        // question mark in the pattern makes sure the path ends with the month, written with two
        // digits.
        for (const ScriptedHttpServer::Request &request : std::as_const(server.requests))
            QVERIFY2(request.target.contains("/documents/Users/u1/GoalCompletionDates/2025/03?"),
                     request.target.constData());
    }

    // Wednesday 5 March 2025: the weeks shown run from Monday 16 December 2024, 80 days.
    void streaks_data()
    {
        // Days counted from today, 5 March 2025: 0 is today, -1 yesterday and 1 tomorrow.
        QTest::addColumn<QList<int>>("completeOffsets");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("best");

        // Ten days, from 20 to 11 days ago; the gap up to yesterday keeps them apart from the
        // current run.
        QList<int> earlierRun;
        for (int offset = -20; offset <= -11; ++offset)
            earlierRun << offset;
        // 366 days in a row, far more than the 80 shown, so a streak counted beyond the first day
        // shown would come out longer than 80.
        QList<int> allYear;
        for (int offset = -365; offset <= 0; ++offset)
            allYear << offset;

        QTest::newRow("nothing complete") << QList<int>{} << 0 << 0;
        QTest::newRow("today complete continues the run") << QList<int>{-2, -1, 0} << 3 << 3;
        QTest::newRow("today not yet complete keeps yesterday's run")
            << QList<int>{-3, -2, -1} << 3 << 3;
        // Only today may be open without ending the run. With yesterday missing the current streak
        // is 0, while the two days before it still count as the best.
        QTest::newRow("a day missed yesterday ends the run") << QList<int>{-3, -2} << 0 << 2;
        QTest::newRow("the best run lies earlier") << earlierRun + QList<int>{-1, 0} << 2 << 10;
        QTest::newRow("only the days shown count") << allYear << 80 << 80;
        // 6 and 7 March lie in a month that is read, so they reach the model and must be left out
        // there.
        QTest::newRow("a record after today counts for nothing") << QList<int>{1, 2} << 0 << 0;
    }
    void streaks()
    {
        QFETCH(QList<int>, completeOffsets);
        QFETCH(int, current);
        QFETCH(int, best);
        const QDate today(2025, 3, 5);
        InMemoryGoalHistoryLookup lookup;
        for (int offset : completeOffsets)
            lookup.complete.insert(today.addDays(offset));
        GoalHistory history(&lookup, clockAt(today));
        QAbstractItemModelTester tester(&history,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);

        QCoro::waitFor(history.load());

        QCOMPARE(history.rowCount(), 80);
        QCOMPARE(history.currentStreak(), current);
        QCOMPARE(history.bestStreak(), best);
        // Each month is read once, oldest first, whichever days are complete. The months are named
        // by their first day, and December is read whole though the days shown start on the 16th.
        QCOMPARE(lookup.monthsRead, (QList<QDate>{QDate(2024, 12, 1), QDate(2025, 1, 1),
                                                  QDate(2025, 2, 1), QDate(2025, 3, 1)}));
    }

    void failedReadKeepsTheDaysShownAndSaysWhy()
    {
        const QDate today(2025, 3, 5);
        InMemoryGoalHistoryLookup lookup;
        lookup.complete = {today.addDays(-1)};
        GoalHistory history(&lookup, clockAt(today));
        QAbstractItemModelTester tester(&history,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCoro::waitFor(history.load());
        QVERIFY(history.isComplete(today.addDays(-1)));

        // From here on the lookup answers with an error, while the history still holds the day
        // from the first load.
        lookup.failure = QStringLiteral("Network error.");
        QCoro::waitFor(history.load());
        QCOMPARE(history.errorText(),
                 QStringLiteral("The history could not be read: Network error."));
        // A failed read changes only the error text. The day and its streak stay, so a lost
        // connection does not empty the view.
        QVERIFY(history.isComplete(today.addDays(-1)));
        QCOMPARE(history.currentStreak(), 1);

        lookup.failure.clear();
        // A new day is added so that the streak of 2 proves the third load took in new records and
        // did not merely clear the error.
        lookup.complete.insert(today);
        QCoro::waitFor(history.load());
        QCOMPARE(history.errorText(), QString());
        QCOMPARE(history.currentStreak(), 2);
    }

    // After a sign-out, the previous account's days must not arrive late.
    void readOvertakenByAClearChangesNothing()
    {
        const QDate today(2025, 3, 5);
        InMemoryGoalHistoryLookup lookup;
        lookup.complete = {today};
        GoalHistory history(&lookup, clockAt(today));
        QAbstractItemModelTester tester(&history,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Holds the answer back, so that `refresh()` leaves a read under way when the history is
        // cleared.
        lookup.hold();
        history.refresh();
        QVERIFY(history.loading());

        history.clear();
        // Clearing ends the loading state at once, without waiting for the read that is still
        // held.
        QVERIFY(!history.loading());
        lookup.release();
        // Gives the released answer time to come in through the event loop. Without the wait the
        // checks below would pass before it could do any harm.
        QTest::qWait(50);

        QVERIFY(!history.isComplete(today));
        QCOMPARE(history.currentStreak(), 0);
        QVERIFY(!history.loading());
    }

    // Nothing is read for a view nobody has opened; after that every pass reads again.
    void passesReadAgainOnceTheHistoryWasAskedFor()
    {
        InMemoryGoalHistoryLookup lookup;
        GoalHistory history(&lookup, clockAt(QDate(2025, 3, 5)));
        QAbstractItemModelTester tester(&history,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Called before any load, so it must not read a single month.
        history.refreshAfterPass();
        QVERIFY(lookup.monthsRead.isEmpty());

        QCoro::waitFor(history.load());
        QCOMPARE(lookup.monthsRead.size(), 4);
        history.refreshAfterPass();
        // The pass starts its read without waiting for it, so the count is polled until the four
        // months have been read a second time.
        QTRY_COMPARE(lookup.monthsRead.size(), 8);

        // Clearing also forgets that the history was asked for, so the next pass reads nothing
        // until it is loaded again.
        history.clear();
        history.refreshAfterPass();
        // Leaves time for a read started by mistake to show up in the count.
        QTest::qWait(20);
        QCOMPARE(lookup.monthsRead.size(), 8);
    }

    // Columns are weeks from Monday; a new week starts a new column and drops the oldest.
    void aNewWeekMovesTheWeeksShown()
    {
        QDate today(2025, 3, 9); // a Sunday
        InMemoryGoalHistoryLookup lookup;
        lookup.complete = {QDate(2024, 12, 16), QDate(2025, 3, 9)};
        // The clock captures `today` by reference: changing the variable below moves the history's
        // day without building a new model.
        GoalHistory history(&lookup, [&today] { return QDateTime(today, QTime(23, 0)); });
        QAbstractItemModelTester tester(&history,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCoro::waitFor(history.load());
        QCOMPARE(history.firstDay(), QDate(2024, 12, 16));
        // On a Sunday the last week is full, so there are twelve weeks of seven days, from 16
        // December to 9 March.
        QCOMPARE(history.rowCount(), 84);
        QCOMPARE(history.bestStreak(), 1);

        // Monday 10 March opens a new column. The first day moves on by a week to 23 December,
        // which leaves eleven full weeks and one day, 78 rows.
        today = today.addDays(1);
        QCoro::waitFor(history.load());
        QCOMPARE(history.firstDay(), QDate(2024, 12, 23));
        QCOMPARE(history.firstDay().dayOfWeek(), int(Qt::Monday));
        QCOMPARE(history.rowCount(), 78);
        // The lookup still has this day as complete, but it now lies before the first day shown.
        QVERIFY(!history.isComplete(QDate(2024, 12, 16)));
        // The run is yesterday's, Sunday 9 March: today is still open, and the new column does not
        // break it.
        QCOMPARE(history.currentStreak(), 1);
    }
};

QTEST_GUILESS_MAIN(TestGoalHistory)
#include "tst_goalhistory.moc"
