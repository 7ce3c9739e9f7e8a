// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "CommandLineTest.h"
#include "goals/DailyCycle.h"
#include "goals/GoalOutbox.h"
#include "storage/JsonPreferencesStore.h"

#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Lines = QList<QByteArray>;

// How the day stands before `tarnwick status` looks at it.
enum Setup {
    SignedOut,
    // Two goals, one ticked; the list blocked by a check.
    OneOfTwo,
    // Both ticked, which ran the check and unblocked the list.
    AllDoneUnblocked,
    // As OneOfTwo with an empty list.
    NoSites,
    // As OneOfTwo with Firestore out of reach.
    LookupFails,
    // As OneOfTwo, stored as unblocked: another computer unticked a goal since the unblock.
    UnblockedButOpen,
    // As OneOfTwo with the second tick kept here, not yet sent.
    KeptTick,
};

// Everything the command must leave alone.
struct Snapshot
{
    QByteArray preferences;
    QDateTime preferencesModified;
    QByteArray hosts;
    std::optional<QJsonObject> record;
    std::optional<QJsonObject> account;
    int elevations = 0;

    bool operator==(const Snapshot &) const = default;
};

} // namespace

// The real `tarnwick status` in a terminal: against the emulators, on a sandbox hosts file,
// after the real `tarnwick goals` and `tarnwick --check` set the day up.
class TestStatusCommand : public CommandLineTest
{
    Q_OBJECT

private:
    const QStringList m_list{QStringLiteral("news.example"), QStringLiteral("video.example")};
    bool ran(const QStringList &words) const { return m_cli->run(words).exitCode == 0; }

    Snapshot snapshot() const
    {
        Snapshot shot;
        QFile preferences(m_cli->sandbox().preferencesPath());
        if (preferences.open(QIODevice::ReadOnly))
            shot.preferences = preferences.readAll();
        shot.preferencesModified =
            QFileInfo(m_cli->sandbox().preferencesPath()).fileTime(QFile::FileModificationTime);
        shot.hosts = m_cli->sandbox().hosts();
        if (!m_cli->accountId().isEmpty()) {
            shot.record = EmulatorSupport::documentFields(
                goalDocumentPath(m_cli->accountId(), AppHarness::systemToday()));
            shot.account =
                EmulatorSupport::documentFields(QStringLiteral("Users/") + m_cli->accountId());
        }
        shot.elevations = m_cli->elevations();
        return shot;
    }

    void unreachableFirestore() const
    {
        m_cli->sandbox().writeConfig(
            {{QStringLiteral("firestoreEndpoint"),
              QStringLiteral("http://127.0.0.1:%1/v1").arg(AppHarness::closedPort())}});
    }

    bool setUp(Setup setup)
    {
        if (setup == SignedOut)
            return true;
        if (setup == NoSites)
            m_cli->sandbox().store(QStringList(), BlockList::storageKey());
        if (!m_cli->signUp(QStringLiteral("status")) || !ran({"goals", "add", "Walk"}) ||
            !ran({"goals", "add", "Read"}) || !ran({"goals", "done", "1"}) || !ran({"--check"}))
            return false;
        switch (setup) {
        case SignedOut:
        case OneOfTwo:
        case NoSites:
            break;
        case AllDoneUnblocked:
            return ran({"goals", "done", "2"}) && m_cli->sandbox().hosts() == Sandbox::baseHosts;
        case LookupFails:
            unreachableFirestore();
            break;
        case UnblockedButOpen:
            m_cli->sandbox().store(false, DailyCycle::listBlockedKey());
            break;
        case KeptTick: {
            // As `tarnwick goals done 2` keeps it when the write cannot reach the server.
            JsonPreferencesStore preferences(m_cli->sandbox().preferencesPath());
            GoalOutbox outbox(&preferences);
            return outbox.add(
                {m_cli->accountId(), AppHarness::systemToday(),
                 GoalChange{GoalChange::Kind::SetDone, QStringLiteral("Read"), true}});
        }
        }
        return true;
    }

    void prepare() override { m_cli->sandbox().store(m_list, BlockList::storageKey()); }

private Q_SLOTS:
    // The line and the object for each state of the day, with the status; both leave the
    // preferences (bytes and time), the hosts file, the day's record, the account's list and
    // any kept tick as they were. `why` is the start of the error the object names, if any;
    // "{error}" in the line stands for the whole of it.
    void showsTheDay_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QByteArray>("why");
        const auto object = [](QJsonValue done, QJsonValue total, const char *list, int sites) {
            return QJsonObject{{"goalsRead", !done.isNull()},
                               {"goalsDone", done},
                               {"goalsTotal", total},
                               {"list", QString::fromLatin1(list)},
                               {"sites", sites},
                               {"day", AppHarness::systemToday().toString(Qt::ISODate)}};
        };
        QTest::newRow("signed out")
            << int(SignedOut) << 2 << QByteArray() << QJsonObject() << QByteArray();
        QTest::newRow("one of two goals done")
            << int(OneOfTwo) << 0 << QByteArray("1/2 goals · blocked · 2 sites")
            << object(1, 2, "blocked", 2) << QByteArray();
        QTest::newRow("all done and unblocked")
            << int(AllDoneUnblocked) << 0 << QByteArray("2/2 goals · unblocked · 2 sites")
            << object(2, 2, "unblocked", 2) << QByteArray();
        QTest::newRow("no sites") << int(NoSites) << 0 << QByteArray("1/2 goals · no sites")
                                  << object(1, 2, "empty", 0) << QByteArray();
        QTest::newRow("lookup fails")
            << int(LookupFails) << 1
            << QByteArray("?/? goals (not read: {error}) · blocked · 2 sites")
            << object(QJsonValue(), QJsonValue(), "blocked", 2)
            << QByteArray("The goals could not be read: ");
        QTest::newRow("unblocked, a goal unticked since")
            << int(UnblockedButOpen) << 1 << QByteArray("1/2 goals · unblocked · 2 sites ({error})")
            << object(1, 2, "unblocked", 2)
            << QByteArray("today's goals are not complete: the next check blocks the list");
        QTest::newRow("a tick kept, not sent")
            << int(KeptTick) << 0 << QByteArray("1/2 goals · blocked · 2 sites")
            << object(1, 2, "blocked", 2) << QByteArray();
    }
    void showsTheDay()
    {
        QFETCH(int, setup);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, line);
        QFETCH(QJsonObject, object);
        QFETCH(QByteArray, why);
        QVERIFY(setUp(Setup(setup)));
        const Snapshot before = snapshot();

        const CommandRun json = m_cli->run({"status", "--json"});
        QCOMPARE(json.exitCode, exitCode);
        QVERIFY(snapshot() == before);
        if (setup == SignedOut) {
            QCOMPARE(json.out, Lines());
            QCOMPARE(json.err, Lines{"Not signed in: open Tarnwick and sign in"});
        } else {
            QCOMPARE(json.err, Lines());
            QCOMPARE(json.out.size(), 1);
            const QJsonObject shown = QJsonDocument::fromJson(json.out.first()).object();
            const QString error = shown.value("error").toString();
            QVERIFY2(why.endsWith(' ') ? error.startsWith(QString::fromUtf8(why))
                                       : error == QString::fromUtf8(why),
                     json.out.first().constData());
            if (!why.isEmpty())
                object.insert("error", error);
            QCOMPARE(shown, object);
            line.replace("{error}", error.toUtf8());
        }

        const CommandRun text = m_cli->run({"status"});
        QCOMPARE(text.exitCode, exitCode);
        QVERIFY(snapshot() == before);
        QCOMPARE(text.out, setup == SignedOut ? Lines() : Lines{line});
        QCOMPARE(text.err, json.err);
    }

    // Mistyped, it says how it goes and reads nothing.
    void mistypedCommandLines_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QByteArray>("mistake");
        QTest::newRow("a word after status")
            << QStringList{"status", "now"} << QByteArray("Unexpected argument 'now'.");
        QTest::newRow("--json without status")
            << QStringList{"goals", "--json"} << QByteArray("--json goes with status.");
        QTest::newRow("with --check") << QStringList{"--check", "status"}
                                      << QByteArray("--check and status cannot be used together.");
        QTest::newRow("a word after status, German")
            << QStringList{"status", "now"} << QByteArray("Unerwartetes Argument „now“.");
        QTest::newRow("--json without status, German")
            << QStringList{"goals", "--json"} << QByteArray("--json gehört zu status.");
    }
    void mistypedCommandLines()
    {
        QFETCH(QStringList, words);
        QFETCH(QByteArray, mistake);
        // Rows named ", German" run under a German desktop.
        if (QByteArray(QTest::currentDataTag()).endsWith(", German")) {
            m_cli->extraEnvironment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
            m_cli->extraEnvironment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
        }
        const CommandRun run = m_cli->run(words);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, Lines());
        const bool german = QByteArray(QTest::currentDataTag()).endsWith(", German");
        QCOMPARE(run.err, (Lines{mistake, german ? "Aufruf: tarnwick [Optionen] status [--json]"
                                                 : "Usage: tarnwick [options] status [--json]"}));
    }
};

QTEST_MAIN(TestStatusCommand)
#include "tst_statuscommand.moc"
