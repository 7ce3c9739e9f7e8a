// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "CommandLineTest.h"
#include "blocking/AuthenticationAgent.h"
#include "cloud/FirestoreValue.h"
#include "goals/DailyCycle.h"
#include "goals/DailyGoals.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Lines = QList<QByteArray>;

// These three texts are compared whole with the command's standard error, so a change in the
// program's wording has to be made here too. This one has no trailing space, which makes
// failuresEndWithOneLine compare it for equality and not as a prefix.
const QByteArray notSignedIn = "Not signed in: open Tarnwick and sign in";
const QByteArray usage = "Usage: tarnwick [options] goals [add TEXT | done N | undo N | remove N]";
const QByteArray noGoals = "No goals for today. Add one with: tarnwick goals add TEXT";

// What keeps the command from reading the day.
enum Setup { SignedOut, KeyringOutOfReach, ConfigurationNotJson, FirestoreUnreachable };

// A record's goals as the command lists them.
Lines listed(const QJsonObject &fields)
{
    // Rebuilds the terminal's rows from the server's fields, so a test can hold the record against
    // standard output. The number is the goal's place in the array counted from 1: a ticked "Walk"
    // in second place gives "2. [x] Walk". A goal without a "done" field counts as open, and one
    // without a title gives a row with no text.
    Lines rows;
    for (const QJsonObject &goal : FirestoreValue::toMaps(fields, QStringLiteral("goals"))) {
        const bool done = FirestoreValue::toBool(goal, QStringLiteral("done")).value_or(false);
        const QString title =
            FirestoreValue::toString(goal, QStringLiteral("title")).value_or(QString());
        rows.append(QByteArray::number(rows.size() + 1) + ". [" + (done ? "x" : " ") + "] " +
                    title.toUtf8());
    }
    return rows;
}

QByteArray joined(const Lines &lines)
{
    // Puts the lines on one row for the message of a failed check; no comparison uses it.
    return lines.join(" | ");
}

} // namespace

// The real `tarnwick goals` as typed in a terminal: against the emulators, with the
// session that a window's sign-up left in the keyring, on a sandbox hosts file, with an
// administrator prompt that counts how often it was asked.
class TestGoalsCommand : public CommandLineTest
{
    Q_OBJECT

private:
    // The sites to block. prepare() puts them in the stored settings and not in the hosts file, so
    // a test that needs them blocked from the start writes the hosts file itself.
    const QStringList m_list{QStringLiteral("news.example"), QStringLiteral("video.example")};
    CommandRun goals(const QStringList &words, const QString &elevation = {}) const
    {
        return m_cli->run(QStringList{QStringLiteral("goals")} + words, elevation);
    }

    // Today's record as the server holds it; none before the day's first change.
    std::optional<QJsonObject> record() const
    {
        // Reads past the command, so the tests compare what the server holds with what the command
        // printed. The path is made of the account and today's date, so it needs a signed-in
        // account.
        return EmulatorSupport::documentFields(
            goalDocumentPath(m_cli->accountId(), AppHarness::systemToday()));
    }

    // A signed-in account whose day holds one goal, "Walk", added through the command.
    bool signUpWithAGoal()
    {
        // The order matters: the command needs the session that the sign-up leaves, and the record
        // exists once the goal is saved. A failure at one step skips the rest and returns false,
        // which callers turn into a failed test with QVERIFY.
        return m_cli->signUp(QStringLiteral("goals")) &&
               goals({QStringLiteral("add"), QStringLiteral("Walk")}).exitCode == 0 &&
               record().has_value();
    }

    void prepare() override { m_cli->sandbox().store(m_list, BlockList::storageKey()); }

private Q_SLOTS:
    // Each step as the terminal shows it and as the server then holds the day's record: a
    // change rewrites the record under the server's time, anything else leaves it alone.
    // None of these changes completes the day, so none runs the check.
    void listsAndChangesTodaysGoals()
    {
        QVERIFY(m_cli->signUp(QStringLiteral("goals")));
        struct Step
        {
            QStringList words;
            int exitCode;
            Lines out;
            Lines err;
        };
        // The first goal's two states, shared by the steps below; its row keeps the number 1 until
        // the goal is removed.
        const QByteArray readOpen = "1. [ ] Read a chapter";
        const QByteArray readDone = "1. [x] Read a chapter";
        // The steps are one story, and each runs on the list the one before it left, so their
        // order can't change. Removing goal 1 turns "2. [ ] Walk" into "1. [ ] Walk", which is why
        // the last step finds no goal 2. "walk" clashes with "Walk", so titles are compared
        // without regard to case. A refused title exits with 1 and a number past the list with 2.
        const QList<Step> steps{
            {{}, 0, {}, {noGoals}},
            {{"add", "Read", "a", "chapter"}, 0, {readOpen}, {}},
            {{"add", "Walk"}, 0, {readOpen, "2. [ ] Walk"}, {}},
            {{"done", "2"}, 0, {readOpen, "2. [x] Walk"}, {}},
            {{}, 0, {readOpen, "2. [x] Walk"}, {}},
            {{"add", "walk"}, 1, {}, {"There is already a goal called \"walk\"."}},
            {{"undo", "2"}, 0, {readOpen, "2. [ ] Walk"}, {}},
            {{"done", "1"}, 0, {readDone, "2. [ ] Walk"}, {}},
            {{"remove", "1"}, 0, {"1. [ ] Walk"}, {}},
            {{"done", "2"},
             2,
             {},
             {"There is no goal 2: today has 1 goal.", "List them with: tarnwick goals"}},
        };
        // In alphabetical order, as QJsonObject::keys() returns them. The comparison is exact, so
        // a field added to the record fails the test until it is listed here.
        const QStringList recordFields{QStringLiteral("allGoalsComplete"), QStringLiteral("goals"),
                                       QStringLiteral("updatedAt")};
        // Holds the record as of the last change. It starts empty, and the first step, a plain
        // listing, has to leave it so: reading the day must not create a record.
        std::optional<QJsonObject> before = record();
        QVERIFY(!before);
        for (const Step &s : steps) {
            const QByteArray where = "goals " + s.words.join(QLatin1Char(' ')).toUtf8();
            // Taken before the command starts, so that it is a lower bound for the time the server
            // writes.
            const QDateTime started = QDateTime::currentDateTimeUtc();
            const CommandRun run = goals(s.words);
            // Standard error is compared first, because a command that fails says why there and
            // the message then shows it.
            QVERIFY2(run.err == s.err, (where + ": " + joined(run.err)).constData());
            QVERIFY2(run.out == s.out, (where + ": " + joined(run.out)).constData());
            QVERIFY2(run.exitCode == s.exitCode, where.constData());

            const std::optional<QJsonObject> after = record();
            // Listings and refused commands must leave the record equal in each field. As
            // updatedAt is one of them, writing the same goals again would fail here as well.
            if (s.words.isEmpty() || s.exitCode != 0) {
                QVERIFY2(after == before, where.constData());
                continue;
            }
            QVERIFY2(after, where.constData());
            QCOMPARE(after->keys(), recordFields);
            // The server's goals, numbered and ticked in the same way, must give exactly the rows
            // that the command printed.
            QCOMPARE(listed(*after), s.out);
            // At least one goal stays open after each of these steps: goal 1 is open while 2 is
            // ticked, and 2 is open again before 1 is ticked.
            QCOMPARE(FirestoreValue::toBool(*after, QStringLiteral("allGoalsComplete")),
                     std::optional<bool>(false));
            // The emulator runs on this computer's clock.
            const QDateTime stamp =
                FirestoreValue::toTimestamp(*after, QStringLiteral("updatedAt"));
            // Five seconds of slack on both sides: a command started at 12:00:00 may carry a stamp
            // from 11:59:55 on. The upper bound is read after the command has ended.
            QVERIFY2(stamp >= started.addSecs(-5) &&
                         stamp <= QDateTime::currentDateTimeUtc().addSecs(5),
                     (where + ": " + stamp.toString(Qt::ISODateWithMs).toUtf8()).constData());
            // Strictly later, so a change that kept the old stamp fails. The first change has no
            // earlier stamp to compare with.
            if (before)
                QVERIFY2(stamp > FirestoreValue::toTimestamp(*before, QStringLiteral("updatedAt")),
                         where.constData());
            // Steps that change nothing leave through the continue above, so the baseline moves on
            // with real changes alone.
            before = after;
        }
        QCOMPARE(m_cli->elevations(), 0);
        // The blocked sites are in the settings and the day is incomplete, so a check would have
        // written them to the hosts file. An untouched file shows that none ran.
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::baseHosts);
    }

    // Ticking the last open goal runs the check at once, with its own lines and status:
    // the list is unblocked without waiting for the background check; an untick blocks it
    // again just as soon.
    void tickingTheLastOpenGoalRunsTheCheck_data()
    {
        // Qt Test calls a function's _data slot first and then runs the function once for each
        // row. The names must match except for the suffix, and QFETCH must ask for the column's
        // exact type.
        QTest::addColumn<bool>("consent");
        QTest::newRow("the administrator consents") << true;
        QTest::newRow("the administrator refuses") << false;
    }
    void tickingTheLastOpenGoalRunsTheCheck()
    {
        QFETCH(bool, consent);
        QVERIFY(signUpWithAGoal());
        QCOMPARE(goals({QStringLiteral("add"), QStringLiteral("Read")}).exitCode, 0);
        // The hosts file starts out blocked, because an unblock can be seen only if there is
        // something to remove.
        const QByteArray blocked = Sandbox::hostsWith(m_list);
        QVERIFY(m_cli->writeHosts(blocked));

        // With Read still open the day is not complete, so no line of the check may appear, nobody
        // is asked and the hosts file stays as it was.
        const CommandRun first = goals({QStringLiteral("done"), QStringLiteral("1")});
        QCOMPARE(first.err, Lines());
        QCOMPARE(first.out, (Lines{"1. [x] Walk", "2. [ ] Read"}));
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(m_cli->elevations(), 0);
        QCOMPARE(m_cli->sandbox().hosts(), blocked);

        const CommandRun last =
            goals({QStringLiteral("done"), QStringLiteral("2")},
                  consent ? QString() : StandInPrograms::refusing(m_cli->dir()));
        // The list alone on standard output; the check's lines on standard error.
        QCOMPARE(last.out, (Lines{"1. [x] Walk", "2. [x] Read"}));
        // Guards the reads at positions 0 to 2 below, since a shorter list would stop the program
        // instead of failing the test. The exact count of four follows in each branch.
        QVERIFY2(last.err.size() >= 3, joined(last.err).constData());
        QCOMPARE(last.err.first(2), (Lines{"All Goals Complete: true", "no date"}));
        // Checked in both rows: the tick is saved even when the administrator refuses, and the
        // refusal keeps only the sites blocked.
        const std::optional<QJsonObject> complete = record();
        QVERIFY(complete);
        QCOMPARE(FirestoreValue::toBool(*complete, QStringLiteral("allGoalsComplete")),
                 std::optional<bool>(true));
        if (consent) {
            QCOMPARE(last.exitCode, 0);
            QCOMPARE(last.err.size(), 4);
            QVERIFY2(last.err.at(2).startsWith("Success: "), last.err.at(2).constData());
            QCOMPARE(last.err.at(3), QByteArray("All websites unblocked."));
            QCOMPARE(m_cli->sandbox().hosts(), Sandbox::baseHosts);
            QCOMPARE(m_cli->elevations(), 1);
            // The date of the last unblock is stored when the sites are really unblocked. After a
            // refusal it must stay absent, as the other branch checks.
            QCOMPARE(m_cli->stored(DailyCycle::lastUnblockDateKey()), AppHarness::today());
        } else {
            QCOMPARE(last.exitCode, 1);
            QCOMPARE(last.err.size(), 4);
            QVERIFY2(last.err.at(2).startsWith("Error: "), last.err.at(2).constData());
            // Said once: the printed line above, then the user's line.
            QCOMPARE(last.err.last(),
                     QByteArray("Unblocking was cancelled: the sites stay blocked."));
            QCOMPARE(m_cli->sandbox().hosts(), blocked);
            QCOMPARE(m_cli->stored(DailyCycle::lastUnblockDateKey()), std::nullopt);
        }

        // The untick makes the day incomplete again: the check runs at once and the sites
        // are blocked again, which asks nobody.
        const CommandRun undo = goals({QStringLiteral("undo"), QStringLiteral("2")});
        QCOMPARE(undo.out, (Lines{"1. [x] Walk", "2. [ ] Read"}));
        QVERIFY2(!undo.err.isEmpty(), joined(undo.err).constData());
        QCOMPARE(undo.err.first(), QByteArray("All Goals Complete: false"));
        QCOMPARE(undo.exitCode, 0);
        QCOMPARE(m_cli->sandbox().hosts(), blocked);
        // The build tree's helper goes through the stand-in prompt for the block too.
        QCOMPARE(m_cli->elevations(), consent ? 2 : 1);
    }

    // Walk and Read ticked, Cook open and added on another computer: `remove 3` would
    // complete the day, so it asks polkit's checker (in place of /usr/bin/pkcheck in a
    // mount namespace of the program's own). Where no agent answers, an installed one is
    // started and asked again; then the command ends with one line.
    void removingAnOpenGoalAsksTheAdministrator_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("refusal");
        QTest::newRow("consent given") << 0 << QByteArray();
        QTest::newRow("dismissed") << 3 << QByteArray("the administrator's prompt was dismissed.");
        QTest::newRow("no agent") << 2 << QByteArray("no authentication agent is running");
    }
    void removingAnOpenGoalAsksTheAdministrator()
    {
        QFETCH(int, answer);
        QFETCH(QByteArray, refusal);
        QVERIFY(signUpWithAGoal());
        // Gives Walk, Read and Cook the numbers 1, 2 and 3. All are added before any is ticked,
        // because ticking 2 of 2 goals would complete the day and run the check during the setup.
        for (const char *title : {"Read", "Cook"})
            QCOMPARE(goals({QStringLiteral("add"), QString::fromLatin1(title)}).exitCode, 0);
        for (const char *number : {"1", "2"})
            QCOMPARE(goals({QStringLiteral("done"), QString::fromLatin1(number)}).exitCode, 0);
        // The adds above must have left their times under this key; otherwise clearing it would
        // prove nothing. Without those times Cook no longer counts as added on this computer, and
        // removing it needs consent.
        QVERIFY(m_cli->stored(DailyGoals::addedTimesKey()));
        m_cli->sandbox().store(QVariant(), DailyGoals::addedTimesKey());
        const QByteArray blocked = Sandbox::hostsWith(m_list);
        QVERIFY(m_cli->writeHosts(blocked));
        // Taken after the last change of the setup, so a refused removal can be compared with it
        // field by field, updatedAt included.
        const std::optional<QJsonObject> before = record();

        const QDir dir = m_cli->dir();
        const QString checker = StandInPrograms::checker(dir, answer);
        // Stands in for an authentication agent and leaves a trace file when started, which the
        // end of the test looks for.
        const QString agent = StandInPrograms::write(
            dir.filePath(QStringLiteral("agent")),
            "echo started >>'" + dir.filePath(QStringLiteral("agent.started")).toUtf8() + "'\n");
        // Becomes the word list of the shell loop below: two paths give "for a in '/a' '/b'; do".
        // With no agent installed the list is empty and the loop runs zero times. Only paths that
        // exist are taken, as a bind mount needs an existing target.
        QByteArray agents;
        bool anAgentIsInstalled = false;
        for (const QString &path : AuthenticationAgent::knownPaths())
            if (QFileInfo::exists(path)) {
                anAgentIsInstalled = true;
                agents += " '" + path.toUtf8() + "'";
            }
        const QString inNamespace =
            StandInPrograms::write(dir.filePath(QStringLiteral("in-namespace")),
                                   "checker=$1; agent=$2; shift 2\n"
                                   "mount --bind \"$checker\" /usr/bin/pkcheck || exit 90\n"
                                   "for a in" +
                                       agents +
                                       "; do mount --bind \"$agent\" \"$a\" || exit 90; done\n"
                                       "exec \"$@\"\n");
        m_cli->wrapper = {QStringLiteral("unshare"),
                          QStringLiteral("--mount"),
                          QStringLiteral("--propagation"),
                          QStringLiteral("private"),
                          inNamespace,
                          checker,
                          agent};
        const CommandRun run = goals({QStringLiteral("remove"), QStringLiteral("3")});
        // Cleared at once, so that no later run of the command goes through the namespace.
        m_cli->wrapper.clear();

        QFile asked(checker + QStringLiteral(".asked"));
        QVERIFY(asked.open(QIODevice::ReadOnly));
        const Lines questions = AppHarness::lines(asked.readAll());
        QCOMPARE(questions.size(), answer == 2 && anAgentIsInstalled ? 5 : 1);
        QVERIFY2(questions.first().startsWith("--action-id "), questions.first().constData());
        QVERIFY(questions.first().contains(" --allow-user-interaction"));
        // With consent Cook goes, the two goals left are both ticked, and so the day is complete.
        // The check then runs in the same command and unblocks the sites.
        if (refusal.isEmpty()) {
            QCOMPARE(run.out, (Lines{"1. [x] Walk", "2. [x] Read"}));
            QVERIFY2(!run.err.isEmpty(), joined(run.err).constData());
            QCOMPARE(run.err.first(), QByteArray("All Goals Complete: true"));
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(m_cli->sandbox().hosts(), Sandbox::baseHosts);
            return;
        }
        QCOMPARE(run.out, Lines());
        QCOMPARE(run.err.size(), 1);
        QVERIFY2(run.err.first().startsWith("\"Cook\" was not removed: an open goal goes before "
                                            "today's goals are done only with the "
                                            "administrator's consent, and ") &&
                     run.err.first().contains(refusal),
                 run.err.first().constData());
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(record(), before);
        QCOMPARE(m_cli->sandbox().hosts(), blocked);
        // A dismissed prompt means that an agent did answer, so none may be started in that row.
        QCOMPARE(QFileInfo::exists(dir.filePath(QStringLiteral("agent.started"))),
                 answer == 2 && anAgentIsInstalled);
    }

    // Whatever keeps the command from the day ends it with one line and changes nothing:
    // the same lines and statuses as --check before the cloud is asked, then the goals'
    // own line when Firestore cannot be reached. A line that ends in a space is the start
    // of one.
    void failuresEndWithOneLine_data()
    {
        // The column holds a plain int, which Qt Test can store without Setup being registered as
        // a metatype; the test casts it back.
        QTest::addColumn<int>("setup");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("line");
        const QStringList list;
        const QStringList add{QStringLiteral("add"), QStringLiteral("Read")};
        const QStringList done{QStringLiteral("done"), QStringLiteral("1")};
        QTest::newRow("signed out: list") << int(SignedOut) << list << 2 << notSignedIn;
        QTest::newRow("signed out: add") << int(SignedOut) << add << 2 << notSignedIn;
        QTest::newRow("signed out: done") << int(SignedOut) << done << 2 << notSignedIn;
        QTest::newRow("keyring out of reach: done")
            << int(KeyringOutOfReach) << done << 1
            << QByteArray("The remembered session could not be read from the keyring: ");
        QTest::newRow("configuration not JSON: add")
            << int(ConfigurationNotJson) << add << 1 << QByteArray("Cloud configuration ");
        QTest::newRow("Firestore unreachable: list") << int(FirestoreUnreachable) << list << 1
                                                     << QByteArray("The goals could not be read: ");
        QTest::newRow("Firestore unreachable: done") << int(FirestoreUnreachable) << done << 1
                                                     << QByteArray("The goals could not be read: ");
    }
    void failuresEndWithOneLine()
    {
        QFETCH(int, setup);
        QFETCH(QStringList, words);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, line);
        std::optional<QJsonObject> before;
        // A signed-out row has no account and so no record to read. before stays empty there, and
        // the comparison at the end is skipped.
        if (setup != SignedOut) {
            QVERIFY(signUpWithAGoal());
            before = record();
        }
        // Each fault is set up only now, because the sign-up and the first goal need the keyring,
        // the configuration and Firestore to work.
        switch (Setup(setup)) {
        case SignedOut:
            break;
        case KeyringOutOfReach:
            // Points the command at a socket path where this test starts no bus, so the keyring
            // cannot be reached.
            m_cli->extraEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                           QStringLiteral("unix:path=") +
                                               m_cli->filePath(QStringLiteral("no-bus")));
            break;
        case ConfigurationNotJson: {
            // Leaves an object that breaks off after its first key. The case has its own braces,
            // so the file is closed and its text written out before the command starts.
            QFile config(m_cli->sandbox().configPath());
            QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
            config.write("{\"apiKey\": ");
            break;
        }
        case FirestoreUnreachable:
            // Nothing listens on the closed port, so the connection fails locally instead of
            // depending on a network.
            m_cli->sandbox().writeConfig(
                {{QStringLiteral("firestoreEndpoint"),
                  QStringLiteral("http://127.0.0.1:%1/v1").arg(AppHarness::closedPort())}});
            break;
        }

        const CommandRun run = goals(words);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.err.size(), 1);
        QVERIFY2(line.endsWith(' ') ? run.err.first().startsWith(line) : run.err.first() == line,
                 run.err.first().constData());
        QCOMPARE(run.out, Lines());
        if (before)
            QCOMPARE(record(), before);
        QCOMPARE(m_cli->elevations(), 0);
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::baseHosts);
    }

    // A mistyped goals command says what was wrong and how the command goes, and changes
    // nothing; a number past the list is only known from the day itself.
    void mistakesChangeNothing_data()
    {
        // The words follow "goals", so the row with --check runs "goals done 1 --check". Rows
        // about the form of the command end with the usage line. "past the list" does not, as its
        // form is right and only the day shows that goal 2 is missing; it points to the list
        // instead.
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<Lines>("err");
        QTest::newRow("unknown command")
            << QStringList{QStringLiteral("walk")} << Lines{"Unknown goals command 'walk'.", usage};
        QTest::newRow("no number") << QStringList{QStringLiteral("done")}
                                   << Lines{"Missing the goal's number after 'done'.", usage};
        QTest::newRow("not a number")
            << QStringList{QStringLiteral("undo"), QStringLiteral("two")}
            << Lines{"'two' is not a goal's number: goals are numbered from 1.", usage};
        QTest::newRow("zero") << QStringList{QStringLiteral("remove"), QStringLiteral("0")}
                              << Lines{"'0' is not a goal's number: goals are numbered from 1.",
                                       usage};
        QTest::newRow("two numbers")
            << QStringList{QStringLiteral("done"), QStringLiteral("1"), QStringLiteral("2")}
            << Lines{"Unexpected argument '2'.", usage};
        // A single blank is passed as a real argument, so this row covers a title that is empty
        // once its spaces are ignored, not a missing word.
        QTest::newRow("no text") << QStringList{QStringLiteral("add"), QStringLiteral(" ")}
                                 << Lines{"Missing the goal's text after 'add'.", usage};
        QTest::newRow("with --check")
            << QStringList{QStringLiteral("done"), QStringLiteral("1"), QStringLiteral("--check")}
            << Lines{"--check and goals cannot be used together.", usage};
        QTest::newRow("past the list")
            << QStringList{QStringLiteral("done"), QStringLiteral("2")}
            << Lines{"There is no goal 2: today has 1 goal.", "List them with: tarnwick goals"};
        // The words a user types, such as goals and add, stay the same in German; only the text
        // around them is translated.
        const QByteArray germanUsage =
            "Aufruf: tarnwick [Optionen] goals [add TEXT | done N | undo N | remove N]";
        QTest::newRow("not a number, German")
            << QStringList{QStringLiteral("undo"), QStringLiteral("two")}
            << Lines{"„two“ ist keine Nummer eines Ziels: Ziele sind ab 1 nummeriert.",
                     germanUsage};
        QTest::newRow("no text, German")
            << QStringList{QStringLiteral("add"), QStringLiteral(" ")}
            << Lines{"Nach „add“ fehlt der Text des Ziels.", germanUsage};
        QTest::newRow("with --check, German")
            << QStringList{QStringLiteral("done"), QStringLiteral("1"), QStringLiteral("--check")}
            << Lines{"--check und goals können nicht zusammen verwendet werden.", germanUsage};
        QTest::newRow("past the list, German")
            << QStringList{QStringLiteral("done"), QStringLiteral("3")}
            << Lines{"Es gibt kein Ziel 3: Heute gibt es 1 Ziel.", "Auflisten mit: tarnwick goals"};
    }
    void mistakesChangeNothing()
    {
        QFETCH(QStringList, words);
        QFETCH(Lines, err);
        QVERIFY(signUpWithAGoal());
        const std::optional<QJsonObject> before = record();
        // Rows named ", German" run under a German desktop.
        if (QByteArray(QTest::currentDataTag()).endsWith(", German")) {
            m_cli->extraEnvironment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
            m_cli->extraEnvironment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
        }

        const CommandRun run = goals(words);
        QCOMPARE(run.err, err);
        QCOMPARE(run.out, Lines());
        // Each row here ends with 2, the status for a command that can't be carried out as typed.
        // Failures of the keyring, the configuration or the cloud end with 1.
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(record(), before);
        QCOMPARE(m_cli->elevations(), 0);
    }

    // A day that other software recorded lists the daily goals and what that record says.
    void showsTheRecordOfOtherSoftware_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("complete") << true << QByteArray("recorded elsewhere: complete");
        QTest::newRow("not complete") << false << QByteArray("recorded elsewhere: not complete");
    }
    void showsTheRecordOfOtherSoftware()
    {
        QFETCH(bool, complete);
        QFETCH(QByteArray, line);
        QVERIFY(m_cli->signUp(QStringLiteral("goals")));
        // Writes the record without the command, and it needs the account's id, so the sign-up
        // comes first.
        QVERIFY(AppHarness::recordGoals(m_cli->accountId(), complete));

        const CommandRun run = goals({});
        // Both lines go to standard error and standard output stays empty, so a script reading the
        // list gets no rows. The status is 0, since a day without goals is not a failure.
        QCOMPARE(run.err, (Lines{noGoals, line}));
        QCOMPARE(run.out, Lines());
        QCOMPARE(run.exitCode, 0);
    }

    // A tick kept by an earlier run that can never be saved is told by the next run, on
    // standard error with exit 1, whatever that run was asked; the run after says nothing of
    // it. The day's record is left as it was.
    void aDroppedKeptTickIsToldOnce_data()
    {
        // words is the whole command line after the program's name when it starts with --check,
        // and the words after "goals" otherwise. daysAgo dates the kept tick, with 0 for today.
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<QByteArray>("why");
        QTest::addColumn<Lines>("out");
        const Lines walk{"1. [ ] Walk"};
        QTest::newRow("goals: a goal renamed elsewhere")
            << QStringList{} << QStringLiteral("Swim") << 0
            << QByteArray("the goal was removed or renamed elsewhere") << walk;
        // Today also has a goal called Walk, and it must stay open: yesterday's tick is dropped
        // and not applied to the goal of the same name. The add itself succeeds, yet the run ends
        // with 1 because of the dropped tick.
        QTest::newRow("goals add: a tick kept yesterday")
            << QStringList{QStringLiteral("add"), QStringLiteral("Read")} << QStringLiteral("Walk")
            << 1 << QByteArray("the day ended before it could be saved")
            << Lines{"1. [ ] Walk", "2. [ ] Read"};
        QTest::newRow("--check: a tick kept yesterday")
            << QStringList{QStringLiteral("--check")} << QStringLiteral("Walk") << 1
            << QByteArray("the day ended before it could be saved") << Lines{};
    }
    void aDroppedKeptTickIsToldOnce()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, title);
        QFETCH(int, daysAgo);
        QFETCH(QByteArray, why);
        QFETCH(Lines, out);
        QVERIFY(signUpWithAGoal());
        const QDate day = AppHarness::systemToday().addDays(-daysAgo);
        // A tick as an earlier run would have kept it, for this account and the given day. Swim
        // fails because the day has no such goal, Walk because its day is over.
        const QJsonObject kept{{QStringLiteral("uid"), m_cli->accountId()},
                               {QStringLiteral("day"), day.toString(Qt::ISODate)},
                               {QStringLiteral("kind"), QStringLiteral("done")},
                               {QStringLiteral("title"), title},
                               {QStringLiteral("done"), true}};
        // Stored as a string of compact JSON and not as a structured value, with the kept changes
        // in an array under "changes".
        m_cli->sandbox().store(
            QString::fromUtf8(
                QJsonDocument(QJsonObject{{QStringLiteral("changes"), QJsonArray{kept}}})
                    .toJson(QJsonDocument::Compact)),
            QStringLiteral("pendingGoalChanges"));

        // value(0) gives an empty string when there are no words, where at(0) would be out of
        // range. --check runs without the word "goals", since the two can't be combined.
        const bool check = words.value(0) == QLatin1String("--check");
        const CommandRun run = check ? m_cli->run(words) : goals(words);
        QCOMPARE(run.exitCode, 1);
        // For Swim the line reads: tick “Swim” (the goal was removed or renamed elsewhere). The
        // curly quotes are compared as UTF-8 bytes.
        QCOMPARE(run.err, Lines{"A change could not be saved and was dropped: tick \u201c" +
                                title.toUtf8() + "\u201d (" + why + ")."});
        if (!check)
            QCOMPARE(run.out, out);
        // --check lists no goals, so its row has an empty out and the record is compared with the
        // one goal from the setup instead.
        QCOMPARE(listed(*record()), out.isEmpty() ? Lines{"1. [ ] Walk"} : out);

        // The same account and day, but the dropped tick is gone from the store: no line and
        // status 0.
        const CommandRun next = goals({});
        QCOMPARE(next.err, Lines{});
        QCOMPARE(next.exitCode, 0);
    }

    // `--` ends the options: a title may start with a dash after it, but an option of
    // ours there is refused, so that a run meant for a sandbox never reaches /etc/hosts
    // with the option in a goal's title.
    void endOfOptions_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<Lines>("out");
        QTest::addColumn<Lines>("err");
        // The words after the first "--" are joined with spaces into one title. In the next row
        // the second "--" is therefore text, giving "-- or not".
        QTest::newRow("a title that starts with a dash")
            << QStringList{"add", "--", "-dash", "goal"} << 0
            << Lines{"1. [ ] Walk", "2. [ ] -dash goal"} << Lines{};
        QTest::newRow("a title that holds a double dash")
            << QStringList{"add", "--", "--", "or", "not"} << 0
            << Lines{"1. [ ] Walk", "2. [ ] -- or not"} << Lines{};
        // The error names the option alone and not its value. In the next row option and value are
        // one word, so the whole word is quoted. Both are refused before anything is saved.
        QTest::newRow("the hosts file after --")
            << QStringList{"add", "--", "-dash", "goal", "--hosts-file", "/tmp/x"} << 2 << Lines{}
            << Lines{"'--hosts-file' comes after '--', which ends the options: put it before "
                     "'--'.",
                     usage};
        QTest::newRow("an option with its value after --")
            << QStringList{"done", "--", "1", "--config=/tmp/x.json"} << 2 << Lines{}
            << Lines{"'--config=/tmp/x.json' comes after '--', which ends the options: put it "
                     "before '--'.",
                     usage};
    }
    void endOfOptions()
    {
        QFETCH(QStringList, words);
        QFETCH(int, exitCode);
        QFETCH(Lines, out);
        QFETCH(Lines, err);
        QVERIFY(signUpWithAGoal());
        const std::optional<QJsonObject> before = record();

        const CommandRun run = goals(words);
        QCOMPARE(run.err, err);
        QCOMPARE(run.out, out);
        QCOMPARE(run.exitCode, exitCode);
        // The rows that succeed add a goal and so change the record, which leaves this comparison
        // to the refused ones.
        if (exitCode != 0)
            QCOMPARE(record(), before);
        QCOMPARE(m_cli->elevations(), 0);
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::baseHosts);
    }
};

// Supplies main(), which runs the private slots. The class has Q_OBJECT and is defined in a source
// file, so the generated .moc has to be included after it.
QTEST_MAIN(TestGoalsCommand)
#include "tst_goalscommand.moc"
