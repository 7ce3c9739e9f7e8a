// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "../blocking/StandInPrograms.h"
#include "EmulatorSupport.h"
#include "FaultRelay.h"
#include "InMemorySecretStore.h"
#include "LocalDays.h"
#include "TcpRelay.h"
#include "accounts/FirebaseAccountService.h"
#include "blocking/AdministratorConsent.h"
#include "cloud/FirestoreClient.h"
#include "cloud/FirestoreValue.h"
#include "cloud/RestCall.h"
#include "goals/DailyGoals.h"
#include "goals/DayText.h"
#include "goals/GoalDocumentPath.h"
#include "storage/JsonPreferencesStore.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

using Goal = DailyGoals::Goal;
using Result = FirestoreClient::Result;

// The fields are set by name, not as an aggregate, so the order of Goal's members does not matter
// to the tables of expected goals built with this.
Goal goal(const QString &title, bool done)
{
    Goal g;
    g.title = title;
    g.done = done;
    return g;
}

// This is the state that a newly loaded day without a record of its own is expected to show: the
// titles in their given order, none ticked.
QList<Goal> unticked(const QStringList &titles)
{
    QList<Goal> goals;
    for (const QString &title : titles)
        goals.append(goal(title, false));
    return goals;
}

// The rows as the model's roles show them, so that data() is what is checked.
QList<Goal> rowsShown(const DailyGoals &model)
{
    QList<Goal> goals;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        goals.append(goal(index.data(DailyGoals::TitleRole).toString(),
                          index.data(DailyGoals::DoneRole).toBool()));
    }
    return goals;
}

// A day whose record the rules let its owner write now, and the day after it too: today in
// UTC and tomorrow once that has begun in UTC+14 (10:00 UTC), else yesterday (still today in
// UTC-12 until 12:00 UTC) and today; an hour from either edge.
QDate writableDayWithTheNext()
{
    // The clock is read once, so that the hour and the date belong to the same moment even when
    // midnight passes during the call.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // At 10:59 UTC on the 5th the hour is 10, so the 4th is returned and the 5th is the day after.
    // At 11:00 the 5th is returned, and the 6th after it has already begun in UTC+14.
    return now.time().hour() < 11 ? now.date().addDays(-1) : now.date();
}

// This is the form the Firestore REST API uses for a list: an arrayValue object that holds a
// values array, with one typed object for each string. It is the inverse of strings() below.
QJsonObject stringArray(const QStringList &strings)
{
    QJsonArray values;
    for (const QString &text : strings)
        values.append(FirestoreValue::string(text));
    return {{QStringLiteral("arrayValue"), QJsonObject{{QStringLiteral("values"), values}}}};
}

// Each missing level of the JSON turns into an empty object or array, so an absent field and a
// stored empty list both come out as an empty list. An entry that is not a string comes out as an
// empty title, which a comparison with real titles catches.
QStringList strings(const QJsonObject &fields, const QString &name)
{
    QStringList result;
    const QJsonArray values = fields.value(name)
                                  .toObject()
                                  .value(QStringLiteral("arrayValue"))
                                  .toObject()
                                  .value(QStringLiteral("values"))
                                  .toArray();
    for (const QJsonValue &value : values)
        result.append(value.toObject().value(QStringLiteral("stringValue")).toString());
    return result;
}

// The goals array as stored, read strictly: a goal of another shape fails the comparison.
QList<Goal> storedGoals(const QJsonObject &fields)
{
    // A flaw in a stored goal is turned into rows that no test expects, so the plain list
    // comparison of the caller fails and describe() can show why. A missing title becomes "<no
    // title>".
    QList<Goal> goals;
    for (const QJsonObject &map : FirestoreValue::toMaps(fields, QStringLiteral("goals"))) {
        const std::optional<bool> done = FirestoreValue::toBool(map, QStringLiteral("done"));
        goals.append(goal(FirestoreValue::toString(map, QStringLiteral("title"))
                              .value_or(QStringLiteral("<no title>")),
                          done.value_or(false)));
        // The size is checked as well as the flag, so a third field beside title and done is
        // noticed. One such map for Run yields two rows, Run and "<malformed>", and the list can
        // no longer equal an expected one of the right length.
        if (!done || map.size() != 2)
            goals.append(goal(QStringLiteral("<malformed>"), false));
    }
    return goals;
}

// Used for failure messages, where a list of two goals reads as "Run [x], Read [ ]". An empty list
// gives an empty text.
QString describe(const QList<Goal> &goals)
{
    QStringList parts;
    for (const Goal &g : goals)
        parts.append(g.title + (g.done ? QStringLiteral(" [x]") : QStringLiteral(" [ ]")));
    return parts.join(QStringLiteral(", "));
}

// One step of editing a day, and what it must leave behind.
struct Step
{
    enum Action { Add, Remove, Tick, Untick };
    // Which of title and row counts depends on this; the other one is filled in the tables but not
    // read by start().
    Action action;
    QString title; // Add
    int row;       // Remove, Tick, Untick
    // The text that both the returned task and errorText() must give. It is empty when the step is
    // to succeed, so a success must also clear the line that an earlier refusal left.
    QString error;
    QList<Goal> goals;
    // The whole list of titles expected in the user's document after the step, not just the change
    // the step made.
    QStringList dailyTitles;
    // The number of lastGoalTicked signals since the test began, not those of this step alone. A
    // step that completes nothing therefore repeats the number of the step before.
    int lastTicked;
};

// Step has no default values for its action, row and counter, so every member is set here from an
// argument.
Step step(Step::Action action, const QString &title, int row, const QString &error,
          const QList<Goal> &goals, const QStringList &dailyTitles, int lastTicked)
{
    Step s;
    s.action = action;
    s.title = title;
    s.row = row;
    s.error = error;
    s.goals = goals;
    s.dailyTitles = dailyTitles;
    s.lastTicked = lastTicked;
    return s;
}

} // namespace

// Against the Auth and Firestore emulators with the project's security rules, which
// accept a record's updatedAt only when it is the server's own time.
class TestDailyGoals : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the network manager stays alive until the account
    // service and the client, which were both given a pointer to it, are gone. Keep it above them.
    QNetworkAccessManager m_network;
    InMemorySecretStore m_secrets;
    std::unique_ptr<FirebaseAccountService> m_accounts;
    std::unique_ptr<FirestoreClient> m_client;
    QTemporaryDir m_prompts;

    // The administrator's consent as polkit's checker answers it with `exitCode`, asking
    // no agent to start.
    AdministratorConsent consentAnswering(int exitCode) const
    {
        AdministratorConsent::Setup setup;
        // The exit codes used in the tests below are 0 for consent, 1 for a refusal, 2 for no
        // authentication agent and 3 for a dismissed prompt. The real checker is not run, so no
        // test waits for a person to answer.
        setup.program = StandInPrograms::checker(QDir(m_prompts.path()), exitCode);
        return AdministratorConsent(setup);
    }
    // What the checker that answers `exitCode` was asked, one line a call.
    QStringList asked(int exitCode) const
    {
        // A checker that was not called has left no file, so the failed open below means no calls
        // and an empty list is the right answer. That also covers an answer of -1, for which no
        // checker is made.
        QFile file(m_prompts.filePath(QStringLiteral("pkcheck-%1.asked").arg(exitCode)));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // This goes through m_client, which talks to the emulator directly. A test can thus see what
    // the server holds while a relay is cut off or altering answers. The wait runs an event loop,
    // so other work of this thread goes on meanwhile.
    Result read(const QString &path) { return QCoro::waitFor(m_client->getDocument(path)); }

    // A relay in front of the Firestore emulator, and a client that goes through it.
    std::unique_ptr<TcpRelay> relayToFirestore()
    {
        // The setting has to be a numeric address and a port joined by a colon: QHostAddress does
        // not look names up. A missing port would give 0 here instead of stopping the test.
        const QStringList host = EmulatorSupport::config().firestoreEmulatorHost.split(u':');
        return std::make_unique<TcpRelay>(QHostAddress(host.value(0)), host.value(1).toUShort());
    }
    std::unique_ptr<FirestoreClient> clientThrough(const TcpRelay &relay)
    {
        // A copy of the configuration in which the Firestore endpoint alone is changed. The
        // account service was built with the unchanged one and is shared, so cutting the relay
        // takes Firestore away from this client but leaves the sign-in as it was.
        CloudConfig config = EmulatorSupport::config();
        config.firestoreEndpoint = QUrl(relay.origin() + QStringLiteral("/v1"));
        return std::make_unique<FirestoreClient>(m_accounts.get(), config.firestoreDocumentsUrl(),
                                                 &m_network);
    }
    // The result is empty when the field is not there, so callers compare with an optional holding
    // false. That way a record that was never written cannot pass for a day that is still open.
    std::optional<bool> recordComplete(const QString &path)
    {
        return FirestoreValue::toBool(FirestoreValue::fieldsOf(read(path).json),
                                      QStringLiteral("allGoalsComplete"));
    }

    // This is a plain function, not a coroutine: it hands on the task the model returned, and the
    // caller has to wait for it before it looks at the model or the server.
    QCoro::Task<QString> start(DailyGoals &model, const Step &s)
    {
        switch (s.action) {
        case Step::Add:
            return model.add(s.title);
        case Step::Remove:
            return model.remove(s.row);
        case Step::Tick:
            return model.setDone(s.row, true);
        case Step::Untick:
            // Unticking leaves the switch and uses the return below, which also gives the function
            // a value on every path for the compiler.
            break;
        }
        return model.setDone(s.row, false);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Standard paths point to test locations from here on, away from the user's own settings
        // and data. This has to come before anything asks for such a path.
        QStandardPaths::setTestModeEnabled(true);
        countDaysInLocalTime();
        TARNWICK_REQUIRE_EMULATORS();
        // The account service comes first because the client below is built on a pointer to it.
        // Both serve the whole run; the tests stay apart because each signs up an account of its
        // own, and that account's uid is part of every document path.
        m_accounts = std::make_unique<FirebaseAccountService>(&m_network, &m_secrets,
                                                              EmulatorSupport::config());
        m_accounts->startCloudServices();
        m_client = std::make_unique<FirestoreClient>(
            m_accounts.get(), EmulatorSupport::config().firestoreDocumentsUrl(), &m_network);
    }

    // Each step is checked in the model and in both documents as the server holds them.
    void editsChangeTheTitlesAndTodaysRecord()
    {
        const QString uid =
            EmulatorSupport::signUpNewAccount(m_accounts.get(), QStringLiteral("edits"));
        QVERIFY(!uid.isEmpty());
        // A day the rules let its owner write now, and the day after it too.
        const QDate today = writableDayWithTheNext();
        const QString recordPath = goalDocumentPath(uid, today);
        DailyGoals model(m_accounts.get(), m_client.get());
        // The tester watches the model's signals and indexes through all the steps and turns a
        // breach of the item model rules, such as a row removed without its begin and end calls,
        // into a test failure.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy lastTicked(&model, &DailyGoals::lastGoalTicked);
        QSignalSpy countChanged(&model, &DailyGoals::countChanged);
        // Before a load there is no day to write to, so the edit is refused with a text. The empty
        // count after the load below shows that the refused title did not reach the server either.
        QCOMPARE(QCoro::waitFor(model.add(QStringLiteral("Run"))),
                 QStringLiteral("The goals are not loaded yet."));
        QCOMPARE(QCoro::waitFor(model.load(today)), QString());
        QCOMPARE(model.count(), 0);
        // A day without goals does not count as complete. Without this rule, a new account would
        // start with its day already done.
        QVERIFY(!model.allDone());

        const QString running = QStringLiteral("Run");
        const QString reading = QStringLiteral("Read");
        // A null string stands both for no error and for a title that the step does not use. It
        // compares equal to any other empty QString.
        const QString none;
        // Each step starts from what the one before it left, so the order matters and a new step
        // changes the expectations of those after it. Titles are trimmed before they are stored or
        // compared, and case is ignored when looking for a duplicate: " run" collides with "Run",
        // and the refusal quotes the trimmed text. The signal count goes to 1 when Read is ticked
        // after Run, and to 2 when removing the open Run leaves only the ticked Read.
        const QList<Step> steps{
            step(Step::Add, QStringLiteral("  Run \t"), 0, none, {goal(running, false)}, {running},
                 0),
            step(Step::Add, reading, 0, none, {goal(running, false), goal(reading, false)},
                 {running, reading}, 0),
            step(Step::Add, QStringLiteral(" run"), 0,
                 QStringLiteral("There is already a goal called \"run\"."),
                 {goal(running, false), goal(reading, false)}, {running, reading}, 0),
            step(Step::Add, QStringLiteral("   "), 0, QStringLiteral("A goal needs a title."),
                 {goal(running, false), goal(reading, false)}, {running, reading}, 0),
            step(Step::Tick, none, 0, none, {goal(running, true), goal(reading, false)},
                 {running, reading}, 0),
            step(Step::Tick, none, 1, none, {goal(running, true), goal(reading, true)},
                 {running, reading}, 1),
            // Ticking a done goal again writes, but completes nothing new.
            step(Step::Tick, none, 1, none, {goal(running, true), goal(reading, true)},
                 {running, reading}, 1),
            step(Step::Untick, none, 0, none, {goal(running, false), goal(reading, true)},
                 {running, reading}, 1),
            step(Step::Tick, none, 2, QStringLiteral("There is no such goal."),
                 {goal(running, false), goal(reading, true)}, {running, reading}, 1),
            // Removing the one goal left undone completes the day.
            step(Step::Remove, none, 0, none, {goal(reading, true)}, {reading}, 2),
            step(Step::Remove, none, 0, none, {}, {}, 2),
        };
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const Step &s = steps.at(i);
            const QByteArray where = "step " + QByteArray::number(i);
            // Taken before the step starts, as the lower end of the time its updatedAt may show. A
            // refused step writes nothing and keeps an older stamp, which is why the window is
            // checked for successful steps alone.
            const QDateTime before = QDateTime::currentDateTimeUtc();
            // The task's result and errorText() have to agree. Step 4, a successful tick, follows
            // the refused blank title of step 3, so it also shows that a success clears the old
            // line.
            QCOMPARE(QCoro::waitFor(start(model, s)), s.error);
            QCOMPARE(model.errorText(), s.error);

            QVERIFY2(rowsShown(model) == s.goals,
                     where + ": " + qPrintable(describe(rowsShown(model))));
            QCOMPARE(model.count(), s.goals.size());
            // The expected value comes from the same rule applied to the expected goals, so the
            // two must agree for the empty list of the last step too.
            QCOMPARE(model.allDone(), DailyGoals::everyGoalDone(s.goals));
            QVERIFY2(lastTicked.size() == s.lastTicked, where);

            // Both documents are read after each step, refused ones included: a refusal repeats
            // the goals and titles of the step before, so a half-made write to either document
            // would show.
            const Result user = read(QStringLiteral("Users/") + uid);
            QVERIFY2(user.ok(), qPrintable(user.errorText));
            QCOMPARE(strings(FirestoreValue::fieldsOf(user.json), QStringLiteral("dailyGoals")),
                     s.dailyTitles);
            const Result record = read(recordPath);
            QVERIFY2(record.ok(), qPrintable(record.errorText));
            const QJsonObject fields = FirestoreValue::fieldsOf(record.json);
            QVERIFY2(storedGoals(fields) == s.goals,
                     where + ": " + qPrintable(describe(storedGoals(fields))));
            // Compared as an optional, so a missing allGoalsComplete fails here just as a wrong
            // one does.
            QCOMPARE(FirestoreValue::toBool(fields, QStringLiteral("allGoalsComplete")),
                     std::optional<bool>(DailyGoals::everyGoalDone(s.goals)));
            const QDateTime stamp =
                FirestoreValue::toTimestamp(fields, QStringLiteral("updatedAt"));
            QVERIFY2(stamp.isValid(), where);
            // The emulator sends no Date header: compared with this computer's clock.
            if (s.error.isEmpty())
                QVERIFY2(stamp >= before.addSecs(-5) && stamp <= before.addSecs(10),
                         qPrintable(stamp.toString(Qt::ISODateWithMs)));
            // QJsonObject gives its keys in sorted order, so the expected list must be
            // alphabetical. Comparing the whole list also catches a field too many, not only one
            // that is missing.
            QCOMPARE(fields.keys(),
                     (QStringList{QStringLiteral("allGoalsComplete"), QStringLiteral("goals"),
                                  QStringLiteral("updatedAt")}));
        }
        // Two adds and two removals changed the count; the refused steps did not.
        QCOMPARE(countChanged.size(), 4);

        // Reading back what was written shows the same, the rows' order kept.
        QVERIFY(QCoro::waitFor(model.add(QStringLiteral("Walk"))).isEmpty());
        QVERIFY(QCoro::waitFor(model.add(QStringLiteral("Stretch"))).isEmpty());
        // The steps above ended with an empty day, so Walk is row 0, Stretch is row 1, and this
        // ticks Stretch.
        QVERIFY(QCoro::waitFor(model.setDone(1, true)).isEmpty());
        // A second model has no rows of its own yet, so what it shows after loading can only have
        // come from the server.
        DailyGoals again(m_accounts.get(), m_client.get());
        QCOMPARE(QCoro::waitFor(again.load(today, uid)), QString());
        QVERIFY(rowsShown(again) == (QList<Goal>{goal(QStringLiteral("Walk"), false),
                                                 goal(QStringLiteral("Stretch"), true)}));

        // A new day starts with the same titles, none done, and loading writes nothing.
        const QDate tomorrow = today.addDays(1);
        QCOMPARE(QCoro::waitFor(model.load(tomorrow)), QString());
        QVERIFY(rowsShown(model) == unticked({QStringLiteral("Walk"), QStringLiteral("Stretch")}));
        QVERIFY(!model.allDone());
        QCOMPARE(model.recordedElsewhere(), QString());
        // The record of the new day is still absent, which shows that the carried-over titles
        // exist in the model's rows alone until the first edit.
        QVERIFY(read(goalDocumentPath(uid, tomorrow)).notFound());
        // Editing the new day leaves the day before as it was.
        const QJsonObject yesterday = read(recordPath).json;
        QVERIFY(QCoro::waitFor(model.add(QStringLiteral("Cook"))).isEmpty());
        // Walk is open, but this same model added it moments ago. It counts as new and may go
        // without an administrator's consent, which this model has no way to ask for.
        QVERIFY(QCoro::waitFor(model.remove(0)).isEmpty());
        QCOMPARE(read(recordPath).json, yesterday);
        // The day began with Walk and Stretch. Cook went to the end and row 0, Walk, was taken
        // away, so Stretch and Cook remain in that order.
        QVERIFY(storedGoals(FirestoreValue::fieldsOf(read(goalDocumentPath(uid, tomorrow)).json)) ==
                unticked({QStringLiteral("Stretch"), QStringLiteral("Cook")}));
    }

    void otherSoftwaresRecordIsKeptUntilTicked_data()
    {
        // Whether the other software called the day complete must change only the line that is
        // shown. Everything else in the test is expected to be the same for both rows.
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("shown");
        QTest::newRow("complete") << true << QStringLiteral("recorded elsewhere: complete");
        QTest::newRow("not complete")
            << false << QStringLiteral("recorded elsewhere: not complete");
    }
    void otherSoftwaresRecordIsKeptUntilTicked()
    {
        QFETCH(bool, complete);
        QFETCH(QString, shown);
        const QString uid =
            EmulatorSupport::signUpNewAccount(m_accounts.get(), QStringLiteral("elsewhere"));
        QVERIFY(!uid.isEmpty());
        const QDate day = writableDayWithTheNext();
        const QString recordPath = goalDocumentPath(uid, day);
        const QStringList daily{QStringLiteral("Run"), QStringLiteral("Read")};
        QVERIFY(EmulatorSupport::putDocument(QStringLiteral("Users/") + uid,
                                             {{QStringLiteral("dailyGoals"), stringArray(daily)}}));
        // This record has no goals array and no updatedAt, but carries a field the model does not
        // write. The source field is there to show later whether a write replaced the document or
        // merged into it.
        const QJsonObject theirs{
            {QStringLiteral("allGoalsComplete"), FirestoreValue::boolean(complete)},
            {QStringLiteral("source"), FirestoreValue::string(QStringLiteral("other"))}};
        QVERIFY(EmulatorSupport::putDocument(recordPath, theirs));
        // Read back instead of built by hand, so that the later comparison covers what the server
        // itself adds to the document.
        const QJsonObject seeded = read(recordPath).json;

        DailyGoals model(m_accounts.get(), m_client.get());
        // The daily titles were never added on this computer.
        const AdministratorConsent consent = consentAnswering(0);
        // The checker behind this answers 0, which is consent. The removal of Run further down
        // concerns an open goal that this computer did not add, and so may need it.
        model.setConsent(&consent);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy elsewhereChanged(&model, &DailyGoals::recordedElsewhereChanged);
        QSignalSpy lastTicked(&model, &DailyGoals::lastGoalTicked);
        QCOMPARE(QCoro::waitFor(model.load(day)), QString());
        QCOMPARE(model.recordedElsewhere(), shown);
        QCOMPARE(elsewhereChanged.size(), 1);
        QVERIFY(rowsShown(model) == unticked(daily));
        // The rows are unticked even when the other software called the day complete: its verdict
        // is shown as text but does not count as the model's own goals being done.
        QVERIFY(!model.allDone());

        // A title edit on another day, and a removal on this one, leave the record alone.
        DailyGoals otherDay(m_accounts.get(), m_client.get());
        QCOMPARE(QCoro::waitFor(otherDay.load(day.addDays(1))), QString());
        QCOMPARE(otherDay.recordedElsewhere(), QString());
        // This edit changes the shared list of daily titles in the user's document. The model for
        // the first day learns of it with the next load, where Write appears as the third row.
        QVERIFY(QCoro::waitFor(otherDay.add(QStringLiteral("Write"))).isEmpty());
        QCOMPARE(QCoro::waitFor(model.load(day)), QString());
        QVERIFY(rowsShown(model) == unticked(daily + QStringList{QStringLiteral("Write")}));
        QVERIFY(QCoro::waitFor(model.remove(0)).isEmpty());
        QCOMPARE(model.recordedElsewhere(), shown);
        // Equal as a whole document, so the removal changed the user's titles without touching the
        // record at all, not even with the same values.
        QCOMPARE(read(recordPath).json, seeded);
        const Result user = read(QStringLiteral("Users/") + uid);
        QCOMPARE(strings(FirestoreValue::fieldsOf(user.json), QStringLiteral("dailyGoals")),
                 (QStringList{QStringLiteral("Read"), QStringLiteral("Write")}));

        // A tick: Tarnwick's goals take over, and the other software's own field stays.
        QVERIFY(QCoro::waitFor(model.setDone(1, true)).isEmpty());
        QCOMPARE(model.recordedElsewhere(), QString());
        // One signal came when the load found the record and one now that the line is cleared. The
        // second load and the removal in between left the text as it was and must not have
        // signalled.
        QCOMPARE(elsewhereChanged.size(), 2);
        const QJsonObject fields = FirestoreValue::fieldsOf(read(recordPath).json);
        QVERIFY(storedGoals(fields) == (QList<Goal>{goal(QStringLiteral("Read"), false),
                                                    goal(QStringLiteral("Write"), true)}));
        // Removing Run made Read row 0 and Write row 1, and just Write is ticked. The flag must
        // therefore be false, also in the row where the other software had stored true.
        QCOMPARE(FirestoreValue::toBool(fields, QStringLiteral("allGoalsComplete")),
                 std::optional<bool>(false));
        // The write has to set its own fields and leave the others. Replacing the whole document
        // would lose this one.
        QCOMPARE(FirestoreValue::toString(fields, QStringLiteral("source")),
                 std::optional<QString>(QStringLiteral("other")));
        QVERIFY(FirestoreValue::toTimestamp(fields, QStringLiteral("updatedAt")).isValid());

        QVERIFY(QCoro::waitFor(model.setDone(0, true)).isEmpty());
        // A single signal, for the tick that completed the day. Loading a record that was already
        // marked complete elsewhere must not have sent one.
        QCOMPARE(lastTicked.size(), 1);
        QCOMPARE(FirestoreValue::toBool(FirestoreValue::fieldsOf(read(recordPath).json),
                                        QStringLiteral("allGoalsComplete")),
                 std::optional<bool>(true));
    }

    // A tick made while the server cannot be reached is shown and kept, counts for nothing
    // until the server has it, and is sent by a later try in the same run or after a
    // restart.
    void aTickWithoutConnectionIsKeptAndSentLater_data()
    {
        // Both rows share the steps up to the cut connection. They differ in who sends the tick
        // afterwards: the model's own retry timer, or the load of a newly made model.
        QTest::addColumn<bool>("restart");
        QTest::newRow("retried in the same run") << false;
        QTest::newRow("sent after a restart") << true;
    }
    void aTickWithoutConnectionIsKeptAndSentLater()
    {
        QFETCH(bool, restart);
        const QString uid =
            EmulatorSupport::signUpNewAccount(m_accounts.get(), QStringLiteral("offline"));
        QVERIFY(!uid.isEmpty());
        // Kept ticks are sent on their own day only: the system's today.
        const QDate day = DayText::dayOf(QDateTime::currentDateTimeUtc());
        const QString recordPath = goalDocumentPath(uid, day);
        QTemporaryDir dir;
        // The kept tick lives in this file. The model made after the restart is given the same
        // store, which is the only thing it takes over from the first one.
        JsonPreferencesStore preferences(dir.filePath(QStringLiteral("preferences.json")));
        const std::unique_ptr<TcpRelay> relay = relayToFirestore();
        const std::unique_ptr<FirestoreClient> client = clientThrough(*relay);

        auto model = std::make_unique<DailyGoals>(m_accounts.get(), client.get(), &preferences);
        QCOMPARE(QCoro::waitFor(model->load(day)), QString());
        QVERIFY(QCoro::waitFor(model->add(QStringLiteral("Run"))).isEmpty());
        QVERIFY(QCoro::waitFor(model->add(QStringLiteral("Read"))).isEmpty());
        // Run is ticked while the server can be reached, so the record is one tick short of
        // complete. The tick of Read made offline is then the one that would complete the day.
        QVERIFY(QCoro::waitFor(model->setDone(0, true)).isEmpty());

        relay->setConnected(false);
        QSignalSpy lastTicked(model.get(), &DailyGoals::lastGoalTicked);
        QSignalSpy saving(model.get(), &DailyGoals::savingChanged);
        // An empty result: to the caller, a tick that was kept counts as accepted and not as an
        // error.
        QCOMPARE(QCoro::waitFor(model->setDone(1, true)), QString());
        // Shown as saving while it was tried, and no longer once it was kept.
        QCOMPARE(saving.size(), 2);
        QVERIFY(!model->saving());
        QVERIFY(model->pending());
        QVERIFY(rowsShown(*model) == (QList<Goal>{goal(QStringLiteral("Run"), true),
                                                  goal(QStringLiteral("Read"), true)}));
        // Read past the relay, this shows the server still has the day open although the model's
        // rows already show both goals ticked. The next line holds the signal to the server's
        // view, not to the rows.
        QCOMPARE(recordComplete(recordPath), std::optional<bool>(false));
        QCOMPARE(lastTicked.size(), 0);
        // Other changes are not kept: they fail and say so.
        QVERIFY(!QCoro::waitFor(model->add(QStringLiteral("Walk"))).isEmpty());
        QVERIFY(model->pending());

        if (restart) {
            // The new model is built before the old one is deleted by the assignment. It finds the
            // kept tick in the preferences while it is constructed, so pending() is true before
            // any load. The two spies above belonged to the old model and tell nothing about this
            // one.
            model = std::make_unique<DailyGoals>(m_accounts.get(), client.get(), &preferences);
            QVERIFY(model->pending());
            // Still no connection: the load fails, and the tick stays kept.
            QVERIFY(!QCoro::waitFor(model->load(day)).isEmpty());
            QVERIFY(model->pending());
            relay->setConnected(true);
            // No call to sendPending() is needed: a load that reaches the server also sends what
            // was kept, and has done so by the time its task ends.
            QCOMPARE(QCoro::waitFor(model->load(day)), QString());
        } else {
            // Nothing in this branch asks for the tick to be sent, so it has to be the model's own
            // retry. The short interval lets that happen well within the ten seconds the test
            // waits for the signal.
            model->setRetryInterval(std::chrono::milliseconds(200));
            relay->setConnected(true);
            QVERIFY(lastTicked.wait(10000));
        }
        QVERIFY(!model->pending());
        // The entry itself must be gone, not merely emptied, so that a later start has nothing
        // left to send.
        QVERIFY(!preferences.string(DailyGoals::pendingKey()));
        QCOMPARE(recordComplete(recordPath), std::optional<bool>(true));
        QVERIFY(
            storedGoals(FirestoreValue::fieldsOf(read(recordPath).json)) ==
            (QList<Goal>{goal(QStringLiteral("Run"), true), goal(QStringLiteral("Read"), true)}));
        QVERIFY(rowsShown(*model) == (QList<Goal>{goal(QStringLiteral("Run"), true),
                                                  goal(QStringLiteral("Read"), true)}));
    }

    // A read that failed says so until the next read succeeds, and not after it: the
    // window's line must not stay red over a day it shows as read.
    void aFailedReadsLineGoesWithTheNextRead()
    {
        const QString uid =
            EmulatorSupport::signUpNewAccount(m_accounts.get(), QStringLiteral("readagain"));
        QVERIFY(!uid.isEmpty());
        const QDate day = DayText::dayOf(QDateTime::currentDateTimeUtc());
        QTemporaryDir dir;
        JsonPreferencesStore preferences(dir.filePath(QStringLiteral("preferences.json")));
        const std::unique_ptr<TcpRelay> relay = relayToFirestore();
        const std::unique_ptr<FirestoreClient> client = clientThrough(*relay);
        // The objects are declared in the order relay, client, model, so they go away in the
        // opposite order and none outlives the one it was given.
        DailyGoals goals(m_accounts.get(), client.get(), &preferences);
        QCOMPARE(QCoro::waitFor(goals.load(day)), QString());
        QCOMPARE(QCoro::waitFor(goals.add(QStringLiteral("Walk"))), QString());

        relay->setConnected(false);
        QVERIFY(!QCoro::waitFor(goals.load(day)).isEmpty());
        // Only the start is compared, since the rest depends on how the network error is worded.
        QVERIFY(goals.errorText().startsWith(QStringLiteral("The goals could not be read: ")));
        relay->setConnected(true);
        // The day is read again by this call and not by load(), so this way of reading has to
        // clear the line as well. The count below shows that the goal is still there afterwards.
        QCoro::waitFor(goals.readRecordAgain());
        QCOMPARE(goals.errorText(), QString());
        QCOMPARE(goals.count(), 1);
    }

    // Two computers of one account: a tick kept offline on one, sent after the other
    // unticked a goal and added one, lands on the record as it is then; two ticks made at
    // about the same time both stay.
    void changesFromTwoComputersAreBothKept()
    {
        const QString uid =
            EmulatorSupport::signUpNewAccount(m_accounts.get(), QStringLiteral("two"));
        QVERIFY(!uid.isEmpty());
        const QDate day = DayText::dayOf(QDateTime::currentDateTimeUtc());
        const QString recordPath = goalDocumentPath(uid, day);
        QTemporaryDir dirA, dirB;
        // Each side has its own preferences, as two computers would, so neither can see the change
        // that the other one keeps. The account service is the same for both, which makes them one
        // account.
        JsonPreferencesStore preferencesA(dirA.filePath(QStringLiteral("preferences.json")));
        JsonPreferencesStore preferencesB(dirB.filePath(QStringLiteral("preferences.json")));
        const std::unique_ptr<TcpRelay> relay = relayToFirestore();
        // A alone goes through the relay. Cutting it takes A offline while B, on the direct
        // client, goes on working.
        const std::unique_ptr<FirestoreClient> clientA = clientThrough(*relay);
        DailyGoals a(m_accounts.get(), clientA.get(), &preferencesA);
        DailyGoals b(m_accounts.get(), m_client.get(), &preferencesB);
        QCOMPARE(QCoro::waitFor(a.load(day)), QString());
        for (const QString &title :
             {QStringLiteral("Walk"), QStringLiteral("Read"), QStringLiteral("Cook")})
            QCOMPARE(QCoro::waitFor(a.add(title)), QString());
        QCOMPARE(QCoro::waitFor(a.setDone(1, true)), QString());
        QCOMPARE(QCoro::waitFor(b.load(day)), QString());

        // Both start from the same record: neither tick may undo the other.
        QCOMPARE(QCoro::waitFor(a.setDone(0, true)), QString());
        // B loaded the day before A ticked Walk, so B's rows still show Walk open. If B wrote its
        // rows as they are, it would untick Walk again; the change has to be applied to the record
        // as the server has it now.
        QCOMPARE(QCoro::waitFor(b.setDone(2, true)), QString());
        QVERIFY2(
            storedGoals(FirestoreValue::fieldsOf(read(recordPath).json)) ==
                (QList<Goal>{goal(QStringLiteral("Walk"), true), goal(QStringLiteral("Read"), true),
                             goal(QStringLiteral("Cook"), true)}),
            qPrintable(describe(storedGoals(FirestoreValue::fieldsOf(read(recordPath).json)))));

        // A unticks Walk while offline; B unticks Read and adds Stretch.
        relay->setConnected(false);
        QCOMPARE(QCoro::waitFor(a.setDone(0, false)), QString());
        QVERIFY(a.pending());
        // B reads the day again and has Walk, Read and Cook ticked, as A's offline change has not
        // reached the server. Unticking Read and adding Stretch leaves a record that A knows
        // nothing of.
        QCOMPARE(QCoro::waitFor(b.load(day)), QString());
        QCOMPARE(QCoro::waitFor(b.setDone(1, false)), QString());
        QCOMPARE(QCoro::waitFor(b.add(QStringLiteral("Stretch"))), QString());
        // A ticks Walk again, still offline: only its latest intent is kept.
        QCOMPARE(QCoro::waitFor(a.setDone(0, true)), QString());
        relay->setConnected(true);
        QSignalSpy lastTicked(&a, &DailyGoals::lastGoalTicked);
        // The kept change concerns Walk alone. Sending A's full rows instead would tick Read again
        // and lose Stretch; sending the earlier untick would leave Walk open.
        QCOMPARE(QCoro::waitFor(a.sendPending()), QString());

        QVERIFY(!a.pending());
        const QList<Goal> expected{
            goal(QStringLiteral("Walk"), true), goal(QStringLiteral("Read"), false),
            goal(QStringLiteral("Cook"), true), goal(QStringLiteral("Stretch"), false)};
        const QList<Goal> stored = storedGoals(FirestoreValue::fieldsOf(read(recordPath).json));
        QVERIFY2(stored == expected, qPrintable(describe(stored)));
        QCOMPARE(recordComplete(recordPath), std::optional<bool>(false));
        // Two goals are still open after the send, so the day is not complete and no signal may
        // come, although a tick was saved.
        QCOMPARE(lastTicked.size(), 0);
        // A takes over the record it has just written to, and so shows B's untick and B's new goal
        // without a separate load.
        QVERIFY(rowsShown(a) == expected);
        // The daily titles still hold Stretch, so sending A's tick did not put back the list of
        // titles as A last knew it.
        QCOMPARE(strings(FirestoreValue::fieldsOf(read(QStringLiteral("Users/") + uid).json),
                         QStringLiteral("dailyGoals")),
                 (QStringList{QStringLiteral("Walk"), QStringLiteral("Read"),
                              QStringLiteral("Cook"), QStringLiteral("Stretch")}));
    }

    // A kept tick that no longer applies is dropped with a line, never sent as it was:
    // its day is over, or its goal is gone (renamed elsewhere). The line stays through
    // loads until dismissed, and a later process tells it too, once.
    void aKeptTickThatNoLongerAppliesIsDroppedWithALine_data()
    {
        // The tick is kept in the same way in both rows. What makes it stale differs: the model's
        // clock, or the goals that the server holds.
        QTest::addColumn<bool>("dayOver");
        QTest::newRow("the day is over") << true;
        QTest::newRow("the goal was renamed elsewhere") << false;
    }
    void aKeptTickThatNoLongerAppliesIsDroppedWithALine()
    {
        QFETCH(bool, dayOver);
        const QString uid =
            EmulatorSupport::signUpNewAccount(m_accounts.get(), QStringLiteral("stale"));
        QVERIFY(!uid.isEmpty());
        const QDate day = DayText::dayOf(QDateTime::currentDateTimeUtc());
        const QString recordPath = goalDocumentPath(uid, day);
        QTemporaryDir dir;
        JsonPreferencesStore preferences(dir.filePath(QStringLiteral("preferences.json")));
        const std::unique_ptr<TcpRelay> relay = relayToFirestore();
        const std::unique_ptr<FirestoreClient> client = clientThrough(*relay);
        DailyGoals model(m_accounts.get(), client.get(), &preferences);
        QCOMPARE(QCoro::waitFor(model.load(day)), QString());
        QCOMPARE(QCoro::waitFor(model.add(QStringLiteral("Walk"))), QString());
        relay->setConnected(false);
        QCOMPARE(QCoro::waitFor(model.setDone(0, true)), QString());
        QVERIFY(model.pending());

        if (dayOver) {
            const QDateTime tomorrow = QDateTime::currentDateTimeUtc().addDays(1);
            // Only this model's clock moves on. The server and the account stay on the real day,
            // so the model must notice from its own time that the kept tick's day is over.
            model.setClock([tomorrow] { return tomorrow; });
        } else {
            // Another computer, where the goal is not new.
            DailyGoals other(m_accounts.get(), m_client.get());
            const AdministratorConsent consent = consentAnswering(0);
            other.setConsent(&consent);
            QCOMPARE(QCoro::waitFor(other.load(day)), QString());
            QCOMPARE(QCoro::waitFor(other.remove(0)), QString());
            // A rename is a removal followed by an addition. The kept tick is for "Walk", and must
            // not be taken for the goal that is now in its place or whose title merely begins the
            // same way.
            QCOMPARE(QCoro::waitFor(other.add(QStringLiteral("Walk the dog"))), QString());
        }
        relay->setConnected(true);
        QSignalSpy dropped(&model, &DailyGoals::droppedTextChanged);
        const QString line = QCoro::waitFor(model.sendPending());

        // The line names the change and then the reason, so the two rows differ in the bracketed
        // part alone. The quotation marks around the title are the curly ones, written as escapes.
        const QString expected =
            QStringLiteral(
                "A change could not be saved and was dropped: tick \u201cWalk\u201d (%1).")
                .arg(dayOver ? QStringLiteral("the day ended before it could be saved")
                             : QStringLiteral("the goal was removed or renamed elsewhere"));
        QCOMPARE(line, expected);
        QCOMPARE(model.droppedText(), expected);
        QCOMPARE(dropped.size(), 1);
        QVERIFY(!model.pending());
        // In one row the record still holds Walk unticked, in the other it holds "Walk the dog"
        // unticked. In both, the tick must not have been written.
        QCOMPARE(recordComplete(recordPath), std::optional<bool>(false));
        // Still shown after the next load; told by a later process as well, only once.
        QCOMPARE(QCoro::waitFor(model.load(day)), QString());
        QCOMPARE(model.droppedText(), expected);
        {
            // This model stands for another process using the same preferences. takeDropped()
            // hands the lines over and marks them as told, so the second call gets an empty list;
            // the first model's droppedText() is not affected by that.
            DailyGoals later(m_accounts.get(), client.get(), &preferences);
            QCOMPARE(later.takeDropped(), QStringList{expected});
            QCOMPARE(later.takeDropped(), QStringList{});
        }
        // The window's line stays until dismissed, then is gone for every process.
        QCOMPARE(model.droppedText(), expected);
        model.dismissDropped();
        QCOMPARE(model.droppedText(), QString());
        // A model made after the dismissal starts without the line, so dismissing has to change
        // the stored preferences and not just the text held in memory.
        QCOMPARE(DailyGoals(m_accounts.get(), client.get(), &preferences).droppedText(), QString());
    }

    // How a kept tick's send ends, by the answer it meets: a refusal for good drops it and
    // says so; a failure that may pass keeps it for the next try; an answer that never came
    // back whole after the write landed finds it there and is done. A Date that jumps a day
    // on the way ends its day: dropped, never written to another day.
    void aKeptTicksSendEndsByItsAnswer_data()
    {
        // An int carries the fault through the table because FaultRelay's enum is not registered
        // as a type for QTest columns here; the test turns it back into a Fault.
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("errorStatus");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<qint64>("dateShift");
        // When true, the fault meets the tick of setDone() itself. Otherwise the tick is first
        // kept and the fault meets the later sendPending().
        QTest::addColumn<bool>("direct");
        QTest::addColumn<QString>("expected");
        using F = FaultRelay::Fault;
        // This is 82800 seconds, an hour short of a full day. Added at 00:30 it gives 23:30 of the
        // same day, and taken away at 23:30 it gives 00:30 of the same day; the test leaves out
        // those hours. At other hours the shifted Date falls on a neighbouring day.
        const qint64 day = 23 * 3600;
        QTest::newRow("400") << int(F::Status) << 400 << QByteArray("INVALID_ARGUMENT")
                             << QByteArray("POST") << 0 << qint64(0) << false
                             << QStringLiteral("dropped");
        QTest::newRow("403") << int(F::Status) << 403 << QByteArray("PERMISSION_DENIED")
                             << QByteArray("POST") << 0 << qint64(0) << false
                             << QStringLiteral("dropped");
        QTest::newRow("404") << int(F::Status) << 404 << QByteArray("NOT_FOUND")
                             << QByteArray("POST") << 0 << qint64(0) << false
                             << QStringLiteral("dropped");
        // A send reads the record before it writes, so a refusal can come at the read. It must end
        // the same way as one that meets the commit.
        QTest::newRow("403 reading the record")
            << int(F::Status) << 403 << QByteArray("PERMISSION_DENIED") << QByteArray("GET") << 0
            << qint64(0) << false << QStringLiteral("dropped");
        // Unlike the refusals above, this answer says nothing about the tick itself, so the tick
        // must survive it.
        QTest::newRow("503") << int(F::Status) << 503 << QByteArray("UNAVAILABLE")
                             << QByteArray("POST") << 0 << qint64(0) << false
                             << QStringLiteral("kept");
        // A status of 200 is not enough: a page that is not Firestore's JSON says nothing about
        // the record, so it is treated as a failure that may pass.
        QTest::newRow("an HTML page")
            << int(F::HtmlPage) << 200 << QByteArray() << QByteArray("GET") << 0 << qint64(0)
            << false << QStringLiteral("kept");
        QTest::newRow("cut after the write landed")
            << int(F::CutBody) << 200 << QByteArray() << QByteArray("POST") << 0 << qint64(0)
            << false << QStringLiteral("done");
        // No fault is applied to the content here; the answer is held for two seconds longer than
        // RestCall's own transfer limit. The client gives up although the server has already saved
        // the tick.
        QTest::newRow("held past the time limit after the write landed")
            << int(F::None) << 200 << QByteArray() << QByteArray("POST")
            << RestCall::transferTimeoutMs + 2000 << qint64(0) << false << QStringLiteral("done");
        QTest::newRow("a direct tick held past the time limit after the write landed")
            << int(F::None) << 200 << QByteArray() << QByteArray("POST")
            << RestCall::transferTimeoutMs + 2000 << qint64(0) << true << QStringLiteral("done");
        QTest::newRow("Date a day ahead")
            << int(F::None) << 200 << QByteArray() << QByteArray("GET") << 0 << day << false
            << QStringLiteral("day ended");
        QTest::newRow("Date a day behind")
            << int(F::None) << 200 << QByteArray() << QByteArray("GET") << 0 << -day << false
            << QStringLiteral("day ended");
    }
    void aKeptTicksSendEndsByItsAnswer()
    {
        QFETCH(int, fault);
        QFETCH(int, status);
        QFETCH(QByteArray, errorStatus);
        QFETCH(QByteArray, method);
        QFETCH(int, delayMs);
        QFETCH(qint64, dateShift);
        QFETCH(bool, direct);
        QFETCH(QString, expected);
        const QDate day = DayText::dayOf(QDateTime::currentDateTimeUtc());
        // Checks that the shifted time really falls on another day, because otherwise there is no
        // difference of days to react to and the expected outcome would not come.
        if (dateShift != 0 &&
            DayText::dayOf(QDateTime::currentDateTimeUtc().addSecs(dateShift)) == day)
            QSKIP("That Date is still today here at this hour");
        const QString uid =
            EmulatorSupport::signUpNewAccount(m_accounts.get(), QStringLiteral("answers"));
        QVERIFY(!uid.isEmpty());
        const QString recordPath = goalDocumentPath(uid, day);
        QTemporaryDir dir;
        JsonPreferencesStore preferences(dir.filePath(QStringLiteral("preferences.json")));
        const QUrl documents = EmulatorSupport::config().firestoreDocumentsUrl();
        // The relay is given the server's origin without the path. The documents URL, path
        // included, is then rewritten by through() so that the client's calls pass the relay.
        FaultRelay relay(QUrl(documents.toString(QUrl::RemovePath)));
        FirestoreClient client(m_accounts.get(), relay.through(documents), &m_network);
        // A single pause of one millisecond, so that the client's own further tries do not slow
        // down the rows that answer with a passing failure.
        client.setRetryPauses({std::chrono::milliseconds(1)});
        DailyGoals model(m_accounts.get(), &client, &preferences);
        QCOMPARE(QCoro::waitFor(model.load(day)), QString());
        QCOMPARE(QCoro::waitFor(model.add(QStringLiteral("Walk"))), QString());
        QSignalSpy lastTicked(&model, &DailyGoals::lastGoalTicked);

        FaultRelay::Rule rule;
        // A Date shift on both reads of the day; any other fault on the record's alone.
        rule.pathPart = method == "POST" ? QByteArray(":commit")
                        : dateShift != 0 ? uid.toUtf8()
                                         : goalDocumentPath(uid, day).toUtf8();
        // The method narrows the rule further: a rule for GET lets the commit through, and one for
        // POST lets the read before it through.
        rule.method = method;
        rule.fault = FaultRelay::Fault(fault);
        rule.status = status;
        rule.errorStatus = errorStatus;
        rule.delayMs = delayMs;
        rule.dateShiftSeconds = dateShift;
        // Once, so that the read after an unclear answer gets through.
        rule.times = expected == QLatin1String("done") ? 1 : -1;
        QString line;
        if (direct) {
            relay.seen.clear();
            relay.addRule(rule);
            line = QCoro::waitFor(model.setDone(0, true));
        } else {
            // The tick has to be kept before its later send can be tested. A busy answer to the
            // commit does that: setDone() reports no error and pending() turns true.
            FaultRelay::Rule busy;
            busy.method = "POST";
            busy.pathPart = ":commit";
            busy.fault = FaultRelay::Fault::Status;
            busy.status = 503;
            busy.errorStatus = "UNAVAILABLE";
            relay.addRule(busy);
            QCOMPARE(QCoro::waitFor(model.setDone(0, true)), QString());
            QVERIFY(model.pending());
            relay.clearRules();
            // The requests seen so far include the commits that were answered with 503. Emptying
            // the list makes the count further down cover the tested send alone.
            relay.seen.clear();
            relay.addRule(rule);
            line = QCoro::waitFor(model.sendPending());
        }

        const std::optional<bool> complete = recordComplete(recordPath);
        // In this case sendPending() tells the reason in its result but drops nothing: the tick is
        // still pending, the server still has the day open and there is no dropped line.
        if (expected == QLatin1String("kept")) {
            QVERIFY(!line.isEmpty());
            QVERIFY(model.pending());
            QCOMPARE(model.droppedText(), QString());
            QCOMPARE(complete, std::optional<bool>(false));
            // Kept whole: the next try, with the server back, saves it.
            relay.clearRules();
            QCOMPARE(QCoro::waitFor(model.sendPending()), QString());
            QCOMPARE(recordComplete(recordPath), std::optional<bool>(true));
        } else if (expected == QLatin1String("done")) {
            // The client got no usable answer, yet the outcome has to look like an ordinary
            // success. The model learns it by reading the record again and finding the tick there.
            QCOMPARE(line, QString());
            QCOMPARE(model.errorText(), QString());
            QCOMPARE(model.droppedText(), QString());
            QVERIFY(model.allDone());
            QCOMPARE(complete, std::optional<bool>(true));
            // The day's decision hears of it as of any write that completed the day.
            QCOMPARE(lastTicked.size(), 1);
            // Found there after a time limit, not sent again.
            if (delayMs > 0)
                QCOMPARE(std::count_if(relay.seen.cbegin(), relay.seen.cend(),
                                       [](const FaultRelay::Seen &seen) {
                                           return seen.target.contains(":commit");
                                       }),
                         1);
        } else {
            // Covers the refusals and the ended day. Both begin with the same words and name the
            // tick; the reason in brackets tells them apart.
            QVERIFY2(model.droppedText().startsWith(
                         QStringLiteral("A change could not be saved and was dropped: tick "
                                        "\u201cWalk\u201d (")),
                     qPrintable(model.droppedText()));
            if (expected == QLatin1String("day ended"))
                QVERIFY(model.droppedText().contains(
                    QStringLiteral("the day ended before it could be saved")));
            else
                QVERIFY(model.droppedText().contains(QStringLiteral("the server refused it")));
            // The caller of sendPending() gets the same line that the model keeps to show, and the
            // change is no longer pending, so it will not be tried again.
            QCOMPARE(line, model.droppedText());
            QVERIFY(!model.pending());
            QCOMPARE(complete, std::optional<bool>(false));
        }
    }

    // A busy server is tried again; one that stays busy keeps the tick for later.
    void aBusyServerNeverDropsAKeptTick()
    {
        const QString uid =
            EmulatorSupport::signUpNewAccount(m_accounts.get(), QStringLiteral("busy"));
        QVERIFY(!uid.isEmpty());
        const QDate day = DayText::dayOf(QDateTime::currentDateTimeUtc());
        QTemporaryDir dir;
        JsonPreferencesStore preferences(dir.filePath(QStringLiteral("preferences.json")));
        const QUrl documents = EmulatorSupport::config().firestoreDocumentsUrl();
        FaultRelay relay(QUrl(documents.toString(QUrl::RemovePath)));
        FirestoreClient client(m_accounts.get(), relay.through(documents), &m_network);
        client.setRetryPauses({std::chrono::milliseconds(1)});
        DailyGoals model(m_accounts.get(), &client, &preferences);
        QCOMPARE(QCoro::waitFor(model.load(day)), QString());
        QCOMPARE(QCoro::waitFor(model.add(QStringLiteral("Walk"))), QString());

        FaultRelay::Rule busy;
        busy.method = "POST";
        busy.pathPart = ":commit";
        busy.fault = FaultRelay::Fault::Status;
        busy.status = 503;
        busy.errorStatus = "UNAVAILABLE";
        // The rule stays in place here, so the commit of the tick and that of the later send both
        // meet a busy server, the client's own further tries included.
        relay.addRule(busy);
        QCOMPARE(QCoro::waitFor(model.setDone(0, true)), QString());
        QVERIFY(model.pending());
        // A send that fails again returns a text, while the tick stays pending as before.
        QVERIFY(!QCoro::waitFor(model.sendPending()).isEmpty());
        QVERIFY(model.pending());

        relay.clearRules();
        // Now just the first commit is answered with 503. The client's own second try, after the
        // pause of one millisecond, gets through, so a single sendPending() is enough and returns
        // no error.
        busy.times = 1;
        relay.addRule(busy);
        QSignalSpy lastTicked(&model, &DailyGoals::lastGoalTicked);
        QCOMPARE(QCoro::waitFor(model.sendPending()), QString());
        QVERIFY(!model.pending());
        QCOMPARE(lastTicked.size(), 1);
        QCOMPARE(recordComplete(goalDocumentPath(uid, day)), std::optional<bool>(true));
    }

    // A second tick while the first is still on its way (a slow server) waits its turn:
    // both reach the record, in order, and neither is refused.
    void aTickWhileAnotherIsSentWaitsItsTurn()
    {
        const QString uid =
            EmulatorSupport::signUpNewAccount(m_accounts.get(), QStringLiteral("queued"));
        QVERIFY(!uid.isEmpty());
        const QDate day = DayText::dayOf(QDateTime::currentDateTimeUtc());
        const QUrl documents = EmulatorSupport::config().firestoreDocumentsUrl();
        FaultRelay relay(QUrl(documents.toString(QUrl::RemovePath)));
        FirestoreClient client(m_accounts.get(), relay.through(documents), &m_network);
        // Without preferences there is nowhere to keep a tick for later. Both ticks have to reach
        // the server within this run.
        DailyGoals model(m_accounts.get(), &client, nullptr);
        QCOMPARE(QCoro::waitFor(model.load(day)), QString());
        QCOMPARE(QCoro::waitFor(model.add(QStringLiteral("Read"))), QString());
        QCOMPARE(QCoro::waitFor(model.add(QStringLiteral("Walk"))), QString());

        FaultRelay::Rule slow;
        slow.method = "POST";
        slow.pathPart = ":commit";
        slow.delayMs = 700;
        // Only the first commit is held for 700 ms; the second tick's commit passes at normal
        // speed and would overtake the first if it did not wait.
        slow.times = 1;
        relay.addRule(slow);
        // A QCoro task begins to run at the call, not when it is waited for, so the first tick is
        // already on its way here.
        QCoro::Task<QString> first = model.setDone(0, true);
        // Runs the event loop until the model reports that it is saving. This makes sure that the
        // second tick below really comes while the first is unfinished.
        QTRY_VERIFY(model.saving());
        QCoro::Task<QString> second = model.setDone(1, true);
        // Tasks can be moved but not copied, hence the moves. Both results are checked, as a tick
        // refused for coming too early would return a text.
        QCOMPARE(QCoro::waitFor(std::move(first)), QString());
        QCOMPARE(QCoro::waitFor(std::move(second)), QString());
        QCOMPARE(model.errorText(), QString());
        QVERIFY(model.allDone());
        QCOMPARE(recordComplete(goalDocumentPath(uid, day)), std::optional<bool>(true));
    }

    // While the server's day (its Date a day ahead) is not the computer's, a tick is refused
    // with a line and nothing is written: it would land on a day the check does not read
    // alone. Unticking stays free (the safe side), and ticks go again once the days agree.
    void aTickWaitsWhileTheServersDayIsAnother()
    {
        const QString uid =
            EmulatorSupport::signUpNewAccount(m_accounts.get(), QStringLiteral("dayahead"));
        QVERIFY(!uid.isEmpty());
        const QDate day = DayText::dayOf(QDateTime::currentDateTimeUtc());
        const QUrl documents = EmulatorSupport::config().firestoreDocumentsUrl();
        FaultRelay relay(QUrl(documents.toString(QUrl::RemovePath)));
        FirestoreClient client(m_accounts.get(), relay.through(documents), &m_network);
        DailyGoals model(m_accounts.get(), &client, nullptr);
        QCOMPARE(QCoro::waitFor(model.load(day)), QString());
        QCOMPARE(QCoro::waitFor(model.add(QStringLiteral("Read"))), QString());
        QCOMPARE(QCoro::waitFor(model.add(QStringLiteral("Walk"))), QString());
        QCOMPARE(QCoro::waitFor(model.setDone(1, true)), QString());

        // A shift of 86400 seconds for all answers of the relay, so the Date names tomorrow
        // whatever the hour. The server's data and the computer's clock stay as they are.
        relay.setDateShift(24 * 3600);
        // The model learns of the other day from the Date of these answers. Loading still
        // succeeds: the difference stops ticks, not reading.
        QCOMPARE(QCoro::waitFor(model.load(day)), QString());
        const QString line = QCoro::waitFor(model.setDone(0, true));
        QVERIFY2(line.startsWith(QStringLiteral("Not ticked: this computer's day")),
                 qPrintable(line));
        QCOMPARE(model.errorText(), line);
        // Walk was ticked before the shift. Unticking it can only make a day less complete, so it
        // goes through while the tick above was refused.
        QCOMPARE(QCoro::waitFor(model.setDone(1, false)), QString());
        const std::optional<QJsonObject> fields =
            EmulatorSupport::documentFields(goalDocumentPath(uid, day));
        QVERIFY(fields);
        QCOMPARE(FirestoreValue::toBool(*fields, QStringLiteral("allGoalsComplete")),
                 std::optional<bool>(false));
        // Read is open because its tick was refused, and Walk because it was unticked. The refused
        // tick must not stay visible in the rows as if it had been saved.
        QVERIFY(!model.goals().at(0).done && !model.goals().at(1).done);

        relay.setDateShift(0);
        // The load is needed for the model to see a Date that agrees with its clock again; only
        // then are the two ticks accepted.
        QCOMPARE(QCoro::waitFor(model.load(day)), QString());
        QCOMPARE(QCoro::waitFor(model.setDone(0, true)), QString());
        QCOMPARE(QCoro::waitFor(model.setDone(1, true)), QString());
        QCOMPARE(recordComplete(goalDocumentPath(uid, day)), std::optional<bool>(true));
    }

    // A computer's clock set back days reads the day the server is on, not the day the
    // clock shows.
    // Three goals, Walk and Read ticked: removing Cook would complete the day.
    void removingAnOpenGoalThatIsNotNewAsksTheAdministrator_data()
    {
        // Each row names who removes the goal, how far that model's clock is from the time the
        // goals were added, which goal is removed and what the checker would answer.
        QTest::addColumn<bool>("onAnotherComputer");
        QTest::addColumn<int>("minutesLater");
        QTest::addColumn<bool>("tickCookFirst");
        QTest::addColumn<int>("row");
        // pkcheck's answer; -1: the model has no way to ask.
        QTest::addColumn<int>("answer");
        // Whether the checker is to be run at all. It is separate from the refusal, since a model
        // with no way to ask refuses without running anything.
        QTest::addColumn<bool>("asks");
        // Empty: removed.
        QTest::addColumn<QString>("refusal");
        // Walk is unticked on the computer that added the goals after the model read it.
        QTest::addColumn<bool>("untickedElsewhere");
        const QString none;
        // Rows that must go freely carry the answer 3, a dismissed prompt. If the model asked
        // where it should not, the removal would be refused and the row would fail.
        QTest::newRow("new: goes freely")
            << false << 0 << false << 2 << 3 << false << none << false;
        // Together with the row for 9 minutes, this places the end of a goal's time as new between
        // 9 and 11 minutes after it was added.
        QTest::newRow("11 minutes old, consent given")
            << false << 11 << false << 2 << 0 << true << none << false;
        QTest::newRow("9 minutes old: goes freely")
            << false << 9 << false << 2 << 3 << false << none << false;
        // With the clock an hour back, the goal seems to have been added in the future. Its age is
        // negative and must not pass for less than the limit, or setting the clock back would make
        // any goal new again.
        QTest::newRow("clock set back before it was added")
            << false << -60 << false << 2 << 3 << true
            << QStringLiteral("the administrator's prompt was dismissed") << false;
        // The second computer's preferences hold no time at which the goal was added, so it is not
        // new there, however recently it was made.
        QTest::newRow("added elsewhere, consent given")
            << true << 0 << false << 2 << 0 << true << none << false;
        QTest::newRow("refused") << true << 0 << false << 2 << 1 << true
                                 << QStringLiteral("the administrator did not agree") << false;
        QTest::newRow("dismissed")
            << true << 0 << false << 2 << 3 << true
            << QStringLiteral("the administrator's prompt was dismissed") << false;
        QTest::newRow("no agent") << true << 0 << false << 2 << 2 << true
                                  << QStringLiteral("no authentication agent is running") << false;
        QTest::newRow("no way to ask") << true << 0 << false << 2 << -1 << false
                                       << QStringLiteral("this program cannot ask for it") << false;
        // Row 0 is Walk, which is ticked. Taking away a done goal leaves the open one in place and
        // cannot complete the day.
        QTest::newRow("ticked goal: free")
            << true << 0 << false << 0 << 3 << false << none << false;
        // Cook is ticked as well before the removal, so the day is complete already and the
        // removal gains nothing.
        QTest::newRow("complete day: free")
            << true << 0 << true << 2 << 3 << false << none << false;
        // The model's own rows still show Walk as ticked when it is told to remove it. The
        // decision has to rest on the record as it is at the removal, where Walk is open again.
        QTest::newRow("ticked when read, unticked elsewhere since")
            << true << 0 << false << 0 << 3 << true
            << QStringLiteral("the administrator's prompt was dismissed") << true;
    }
    void removingAnOpenGoalThatIsNotNewAsksTheAdministrator()
    {
        QFETCH(bool, onAnotherComputer);
        QFETCH(int, minutesLater);
        QFETCH(bool, tickCookFirst);
        QFETCH(int, row);
        QFETCH(int, answer);
        QFETCH(bool, asks);
        QFETCH(QString, refusal);
        QFETCH(bool, untickedElsewhere);
        // The log belongs to an exit code, not to a row, and several rows share a code. Without
        // this, the count of calls would include those of earlier rows.
        QFile::remove(m_prompts.filePath(QStringLiteral("pkcheck-%1.asked").arg(answer)));
        const QString uid =
            EmulatorSupport::signUpNewAccount(m_accounts.get(), QStringLiteral("consent"));
        QVERIFY(!uid.isEmpty());
        const QDate day = writableDayWithTheNext();
        const QString recordPath = goalDocumentPath(uid, day);
        QTemporaryDir dir;
        JsonPreferencesStore preferences(dir.filePath(QStringLiteral("preferences.json")));
        DailyGoals here(m_accounts.get(), m_client.get(), &preferences);
        QCOMPARE(QCoro::waitFor(here.load(day)), QString());
        for (const char *title : {"Walk", "Read", "Cook"})
            QCOMPARE(QCoro::waitFor(here.add(QString::fromLatin1(title))), QString());
        QCOMPARE(QCoro::waitFor(here.setDone(0, true)), QString());
        QCOMPARE(QCoro::waitFor(here.setDone(1, true)), QString());
        if (tickCookFirst)
            QCOMPARE(QCoro::waitFor(here.setDone(2, true)), QString());

        QTemporaryDir elsewhere;
        JsonPreferencesStore theirPreferences(elsewhere.filePath(QStringLiteral("p.json")));
        DailyGoals there(m_accounts.get(), m_client.get(), &theirPreferences);
        // For the rows about another computer, the model under test has preferences that know
        // nothing of the goals. Otherwise it is the one that added them and remembers when.
        DailyGoals &model = onAnotherComputer ? there : here;
        // The goals have been added by now at the real time, so moving the clock by minutesLater
        // sets their age: 11 makes them about eleven minutes old, -60 puts their adding an hour
        // ahead.
        const QDateTime later = QDateTime::currentDateTime().addSecs(minutesLater * 60);
        model.setClock([later] { return later; });
        QCOMPARE(QCoro::waitFor(model.load(day)), QString());
        std::optional<AdministratorConsent> consent;
        // An answer of -1 leaves the model without any consent object, which is the case of a
        // program that cannot ask.
        if (answer >= 0) {
            consent.emplace(consentAnswering(answer));
            model.setConsent(&*consent);
        }
        // The role speaks for the row as it was read. It is true where the checker would be asked
        // and also where there is no way to ask. In the row that is unticked elsewhere it is still
        // false, as Walk was ticked at the load, although the removal will ask.
        QCOMPARE(model.index(row).data(DailyGoals::RemovalNeedsConsentRole).toBool(),
                 !untickedElsewhere && (asks || answer < 0));
        if (untickedElsewhere)
            QCOMPARE(QCoro::waitFor(here.setDone(0, false)), QString());
        // Taken after the untick from the other computer, so that both the refusal and the success
        // below are measured against the record the removal really meets.
        const QJsonObject stored = read(recordPath).json;
        const QList<Goal> before = storedGoals(FirestoreValue::fieldsOf(stored));

        const QString line = QCoro::waitFor(model.remove(row));

        QVERIFY2(refusal.isEmpty() ? line.isEmpty() : line.contains(refusal), qPrintable(line));
        // One line is one call. It also rules out asking twice for the same removal.
        QCOMPARE(asked(answer).size(), asks ? 1 : 0);
        if (asks) {
            // About this process, under the action that an unblock asks for.
            const QString process = QStringLiteral("--process %1,").arg(::getpid());
            QVERIFY2(asked(answer).first().startsWith(
                         QStringLiteral("--action-id app.tarnwick.hosts.unblock ") + process),
                     qPrintable(asked(answer).first()));
            // The start time, as the kernel counts it, keeps a reused pid from passing.
            QProcess awk;
            // Field 22 of the stat file in /proc is the process's start time in clock ticks since
            // boot. awk splits at blanks, so the number holds as long as the program's name, field
            // 2, contains none.
            awk.start(QStringLiteral("awk"), {QStringLiteral("{ print $22 }"),
                                              QStringLiteral("/proc/%1/stat").arg(::getpid())});
            QVERIFY(awk.waitForFinished());
            const QString startTime = QString::fromLatin1(awk.readAllStandardOutput()).trimmed();
            // An empty start time would make the text searched for below wrong in a confusing way,
            // so the failure is reported here.
            QVERIFY(!startTime.isEmpty());
            QVERIFY2(
                asked(answer).first().contains(
                    QStringLiteral("%1,%2,%3 --allow-user-interaction")
                        .arg(QString::number(::getpid()), startTime, QString::number(::getuid()))),
                qPrintable(asked(answer).first()));
        }
        // A refused removal leaves the server's document as it was, and the model shows the goals
        // of the current record. In the row where Walk was unticked elsewhere, the model has
        // therefore taken over that untick.
        if (!refusal.isEmpty()) {
            QCOMPARE(model.errorText(), line);
            QVERIFY(rowsShown(model) == before);
            QCOMPARE(read(recordPath).json, stored);
            return;
        }
        QList<Goal> left = before;
        left.removeAt(row);
        QVERIFY2(rowsShown(model) == left, qPrintable(describe(rowsShown(model))));
        QVERIFY(storedGoals(FirestoreValue::fieldsOf(read(recordPath).json)) == left);
        // Removing row 2 leaves Walk and Read, both ticked, so the day is complete. Removing row 0
        // leaves Read ticked and Cook open, so it is not.
        QCOMPARE(recordComplete(recordPath), std::optional<bool>(row != 0));
    }

    void todayIsTheServersDay()
    {
        const QString uid =
            EmulatorSupport::signUpNewAccount(m_accounts.get(), QStringLiteral("clock"));
        QVERIFY(!uid.isEmpty());
        const QDateTime serverNow = QDateTime::currentDateTime();
        const std::unique_ptr<TcpRelay> relay = relayToFirestore();
        // The relay gives this moment as the server's time, so the test knows exactly which day
        // the server is on.
        relay->setServerTime(serverNow);
        const std::unique_ptr<FirestoreClient> client = clientThrough(*relay);
        DailyGoals model(m_accounts.get(), client.get());
        // The computer's clock is three days behind. loadToday() has to choose the server's date,
        // since the day would otherwise depend on how the clock was set.
        model.setClock([serverNow] { return serverNow.addDays(-3); });
        QCOMPARE(QCoro::waitFor(model.loadToday()), QString());
        QCOMPARE(model.day(), serverNow.date());
        // Clocks within minutes of each other: the computer's day stands.
        model.setClock([serverNow] { return serverNow.addSecs(60); });
        QCOMPARE(QCoro::waitFor(model.loadToday()), QString());
        // A minute's difference matters just around midnight: with the server at 23:59:30 the
        // computer shows 00:00:30, and the model must take the computer's new day and not the
        // server's old one.
        QCOMPARE(model.day(), serverNow.addSecs(60).date());
    }
};

// The guiless main makes a QCoreApplication, so the test runs without a display and still has the
// event loop that the network calls need. The moc file is included below because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDailyGoals)
#include "tst_dailygoals.moc"
