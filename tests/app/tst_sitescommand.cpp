// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "CommandLineTest.h"
#include "cloud/FirestoreValue.h"
#include "goals/GoalDocumentPath.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Lines = QList<QByteArray>;

const QByteArray notSignedIn = "Not signed in: open Tarnwick and sign in";
const QByteArray usage = "Usage: tarnwick [options] sites [add NAME | remove NAME]";

} // namespace

// The real `tarnwick sites` as typed in a terminal: against the emulators, on a sandbox
// hosts file, with an administrator prompt that counts how often it was asked.
class TestSitesCommand : public CommandLineTest
{
    Q_OBJECT

private:
    CommandRun sites(const QStringList &words) const
    {
        return m_cli->run(QStringList{QStringLiteral("sites")} + words);
    }
    QString sitePath(const QString &site) const
    {
        return QStringLiteral("Users/%1/BlockedWebsites/%2").arg(m_cli->accountId(), site);
    }
    bool inCloud(const QString &site) const
    {
        return EmulatorSupport::documentFields(sitePath(site)).has_value();
    }
    bool completeToday(bool complete) const
    {
        return EmulatorSupport::putDocument(
            goalDocumentPath(m_cli->accountId(), QDate::currentDate()),
            {{QStringLiteral("allGoalsComplete"), FirestoreValue::boolean(complete)}});
    }

private Q_SLOTS:
    // Add blocks at once and reaches the account; remove waits for the day's goals, then
    // takes the lines and the document away; a site another computer added is listed and
    // blocked by the next command.
    void addsAndRemovesWithTheAccount()
    {
        QVERIFY(m_cli->signUp(QStringLiteral("sites")));
        Sandbox &box = m_cli->sandbox();
        const QString news = QStringLiteral("news.example");

        const CommandRun added =
            sites({QStringLiteral("add"), QStringLiteral("https://www.News.example/today")});
        QCOMPARE(added.exitCode, 0);
        QVERIFY(added.out.contains("news.example"));
        QCOMPARE(box.hosts(), Sandbox::hostsWith({news}));
        QVERIFY(inCloud(news));
        QVERIFY(
            EmulatorSupport::documentFields(sitePath(news))->contains(QStringLiteral("addedAt")));
        QCOMPARE(box.storedList(), QStringList{news});

        // Another computer's add, which counts the list's version up as every add does.
        const QString video = QStringLiteral("video.example");
        QVERIFY(EmulatorSupport::putDocument(sitePath(video), {}));
        QVERIFY(EmulatorSupport::putDocument(
            QStringLiteral("Users/") + m_cli->accountId(),
            {{SiteListSync::versionField(),
              QJsonObject{{QStringLiteral("integerValue"), QStringLiteral("1000")}}}}));
        const CommandRun listed = sites({});
        QCOMPARE(listed.exitCode, 0);
        QCOMPARE(listed.out.mid(listed.out.size() - 2), (Lines{"news.example", "video.example"}));
        QCOMPARE(box.hosts(), Sandbox::hostsWith({news, video}));

        QVERIFY(completeToday(false));
        const CommandRun refused = sites({QStringLiteral("remove"), news});
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.err.last(),
                 QByteArray("news.example stays blocked until today's goals are complete."));
        QVERIFY(inCloud(news));
        QCOMPARE(box.hosts(), Sandbox::hostsWith({news, video}));

        // Goals complete: the pass unblocks the whole list, and the removal needs no
        // lines to go; the document does.
        QVERIFY(completeToday(true));
        const CommandRun removed = sites({QStringLiteral("remove"), news});
        QCOMPARE(removed.exitCode, 0);
        // No Undo here: the window's line, and how to add it back.
        QVERIFY(removed.err.contains("news.example was removed from your list on every computer. "
                                     "To add it back: tarnwick sites add news.example"));
        QVERIFY(!inCloud(news));
        QVERIFY(inCloud(video));
        QCOMPARE(box.storedList(), QStringList{video});
        QCOMPARE(box.hosts(), Sandbox::baseHosts);
        QCOMPARE(sites({QStringLiteral("remove"), news}).err.last(),
                 QByteArray("news.example is not in the list."));
    }

    // A site added while today's goals are complete is not in the hosts file: every later
    // command (another process) still knows it, until the block that writes it.
    void aSiteAddedWhileTheGoalsAreCompleteIsNotBlockedYet()
    {
        QVERIFY(m_cli->signUp(QStringLiteral("sites-waiting")));
        Sandbox &box = m_cli->sandbox();
        QVERIFY(completeToday(true));
        const CommandRun added = sites({QStringLiteral("add"), QStringLiteral("later.example")});
        QCOMPARE(added.exitCode, 0);
        QCOMPARE(added.out, Lines{"later.example (not blocked yet)"});
        QCOMPARE(box.hosts(), Sandbox::baseHosts);
        QVERIFY(inCloud(QStringLiteral("later.example")));

        const CommandRun listed = sites({});
        QCOMPARE(listed.exitCode, 0);
        QCOMPARE(listed.out, Lines{"later.example (not blocked yet)"});

        QVERIFY(completeToday(false));
        const CommandRun blocked = sites({});
        QCOMPARE(blocked.exitCode, 0);
        QCOMPARE(blocked.out, Lines{"later.example"});
        QCOMPARE(box.hosts(), Sandbox::hostsWith({QStringLiteral("later.example")}));
        QCOMPARE(JsonPreferencesStore(box.preferencesPath())
                     .object(BlockList::waitingKey())
                     .toStringList(),
                 QStringList());
    }

    // Standard output holds the list and nothing else, one site a line (so that
    // `tarnwick sites | wc -l` counts them), in the window's order and as the window names
    // them; the daily pass's lines and the note for an empty list go to standard error.
    void listsOneSiteALine()
    {
        QVERIFY(m_cli->signUp(QStringLiteral("sites-list")));
        Sandbox &box = m_cli->sandbox();

        const CommandRun empty = sites({});
        QCOMPARE(empty.exitCode, 0);
        QCOMPARE(empty.out, Lines());
        QVERIFY(empty.err.contains("All Goals Complete: false"));
        QCOMPARE(empty.err.last(),
                 QByteArray("No websites blocked. Add one with: tarnwick sites add NAME"));

        const QStringList stored{QStringLiteral("zeta.example"), QStringLiteral("xn--bcher-kva.de"),
                                 QStringLiteral("alpha.example"), QStringLiteral("beta.example")};
        box.store(stored, BlockList::storageKey());
        const CommandRun listed = sites({});
        QCOMPARE(listed.exitCode, 0);
        QCOMPARE(listed.out.size(), stored.size());
        QCOMPARE(listed.out, (Lines{"alpha.example", "beta.example", "bücher.de", "zeta.example"}));
        QVERIFY(listed.err.contains("checking to reblock"));
        // Shown in Unicode, kept in the form the hosts file is written in.
        QVERIFY(box.storedList().contains(QStringLiteral("xn--bcher-kva.de")));
    }

    void mistakesAndNoSession_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<Lines>("err");
        QTest::newRow("not signed in") << false << QStringList() << 2 << Lines{notSignedIn};
        QTest::newRow("not signed in, add")
            << false << QStringList{QStringLiteral("add"), QStringLiteral("a.example")} << 2
            << Lines{notSignedIn};
        QTest::newRow("no site name")
            << true << QStringList{QStringLiteral("add"), QStringLiteral("bad!name")} << 2
            << Lines{"\"bad!name\" is not a website name.", usage};
        QTest::newRow("missing site") << true << QStringList{QStringLiteral("remove")} << 2
                                      << Lines{"Missing the site after 'remove'.", usage};
        QTest::newRow("unknown") << true << QStringList{QStringLiteral("block")} << 2
                                 << Lines{"Unknown sites command 'block'.", usage};
        const QByteArray germanUsage = "Aufruf: tarnwick [Optionen] sites [add NAME | remove NAME]";
        QTest::newRow("missing site, German")
            << true << QStringList{QStringLiteral("remove")} << 2
            << Lines{"Nach „remove“ fehlt die Website.", germanUsage};
        QTest::newRow("unknown, German") << true << QStringList{QStringLiteral("block")} << 2
                                         << Lines{"Unbekannter sites-Befehl „block“.", germanUsage};
        QTest::newRow("with --check, German")
            << true << QStringList{QStringLiteral("--check")} << 2
            << Lines{"--check und sites können nicht zusammen verwendet werden.", germanUsage};
    }
    void mistakesAndNoSession()
    {
        QFETCH(bool, signedIn);
        QFETCH(QStringList, words);
        QFETCH(int, exitCode);
        QFETCH(Lines, err);
        if (signedIn)
            QVERIFY(m_cli->signUp(QStringLiteral("sites-mistake")));
        // Rows named ", German" run under a German desktop.
        if (QByteArray(QTest::currentDataTag()).endsWith(", German")) {
            m_cli->extraEnvironment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
            m_cli->extraEnvironment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
        }
        const CommandRun run = sites(words);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.err, err);
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::baseHosts);
        QCOMPARE(m_cli->sandbox().storedList(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSitesCommand)
#include "tst_sitescommand.moc"
