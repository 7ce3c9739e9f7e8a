// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CompletionProbe.h"
#include "StandInPrograms.h"
#include "blocking/BrowserProtection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Drives BrowserProtection through switches on and off, with the real helper working on a
// temporary root, and checks both what the object reports and the files left under that root.
// init() makes a fresh directory for each test, which builds its objects from setup() with a
// prompt program that consents or refuses. Their state is then held against chromiumManaged() and
// the record file, so a state that drifts from the disk fails. The constants below are system
// paths: path() must prefix them before a file is touched.
const QString realHelper = QStringLiteral(TARNWICK_HOSTS_HELPER);
const QString chromiumPolicy = QStringLiteral("/etc/chromium/policies/managed/tarnwick.json");
const QString firefoxPolicy = QStringLiteral("/etc/firefox/policies/policies.json");
const QString record = QStringLiteral("/var/lib/tarnwick/browser-policies");

// False stands for two outcomes: the switch did not end within 30 seconds, or it ended and
// reported failure. The error text checked after an expected failure tells the two apart.
bool switchAndWait(BrowserProtection &protection, bool on)
{
    TaskProbe<bool> probe(protection.switchTo(on));
    if (!probe.wait(30000))
        return false;
    return probe.result();
}

} // namespace

// BrowserProtection over the real helper, on a sandbox root where Chromium is installed;
// only the administrator prompt is a stand-in.
class TestBrowserProtection : public QObject
{
    Q_OBJECT

private:
    // The path helpers below dereference this, so they work only between init() and cleanup();
    // dropping it deletes the directory with what the test wrote.
    std::unique_ptr<QTemporaryDir> m_dir;

    QString root() const { return m_dir->filePath(QStringLiteral("root")); }
    QString path(const QString &systemPath) const { return root() + systemPath; }
    QString consenting() const { return StandInPrograms::consenting(QDir(m_dir->path())); }
    QString refusing(int exitCode = 126) const
    {
        return StandInPrograms::refusing(QDir(m_dir->path()), exitCode);
    }
    // Objects built from separate calls share one root, so a second BrowserProtection sees what
    // the helper of the first one wrote.
    BrowserProtection::Setup setup(const QString &elevationProgram) const
    {
        BrowserProtection::Setup setup;
        setup.elevationProgram = elevationProgram;
        setup.helper = realHelper;
        setup.root = root();
        return setup;
    }
    // Reads the policy file itself instead of asking the object. A file that is absent or not JSON
    // gives false: fromJson() then yields a null document, whose object is empty and holds no
    // "off".
    bool chromiumManaged() const
    {
        QFile file(path(chromiumPolicy));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        return QJsonDocument::fromJson(file.readAll())
                   .object()
                   .value(QLatin1String("DnsOverHttpsMode")) == QLatin1String("off");
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The policy folders under /etc are not made here, so the helper has to create them
        // itself.
        for (const char *directory : {"/usr/lib/chromium", "/run", "/var/lib"})
            QVERIFY(QDir().mkpath(path(QString::fromLatin1(directory))));
    }

    void cleanup() { m_dir.reset(); }

    void onWritesThePoliciesAndOffTakesThemBack()
    {
        BrowserProtection protection(setup(consenting()));
        QVERIFY(!protection.enabled());
        QSignalSpy enabled(&protection, &BrowserProtection::enabledChanged);
        QSignalSpy busy(&protection, &BrowserProtection::busyChanged);

        // setEnabled() returns before the helper is done, so the event loop has to run until
        // busy() falls again. That rise and fall are the two busy signals counted below, against
        // one change of enabled.
        protection.setEnabled(true);
        QVERIFY(protection.busy());
        QTRY_VERIFY_WITH_TIMEOUT(!protection.busy(), 30000);
        QVERIFY(protection.enabled());
        QCOMPARE(enabled.size(), 1);
        QCOMPARE(busy.size(), 2);
        QCOMPARE(protection.errorText(), QString());
        QVERIFY(chromiumManaged());
        QVERIFY(QFileInfo::exists(path(record)));
        // The record alone tells a new start.
        QVERIFY(BrowserProtection(setup(consenting())).enabled());

        // The spies go on counting across both switches, so this second change brings the enabled
        // count to 2.
        QVERIFY(switchAndWait(protection, false));
        QVERIFY(!protection.enabled());
        QCOMPARE(enabled.size(), 2);
        QVERIFY(!QFileInfo::exists(path(chromiumPolicy)));
        QVERIFY(!QFileInfo::exists(path(record)));
        QVERIFY(!BrowserProtection(setup(consenting())).enabled());
    }

    void refusedPromptChangesNothingAndSaysSo_data()
    {
        QTest::addColumn<bool>("from");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        // The screen's words; pkexec's stay in the printed line.
        const QString dismissed =
            QStringLiteral("The administrator's prompt was closed: nothing changed.");
        const QString failed =
            QStringLiteral("The administrator's permission could not be obtained");
        QTest::newRow("turning on, dismissed") << false << 126 << dismissed;
        QTest::newRow("turning off, dismissed") << true << 126 << dismissed;
        QTest::newRow("turning on, no agent") << false << 127 << failed;
    }
    void refusedPromptChangesNothingAndSaysSo()
    {
        QFETCH(bool, from);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        // A new object reads its state from the root, so starting from "on" takes a real switch by
        // an earlier one.
        if (from) {
            BrowserProtection earlier(setup(consenting()));
            QVERIFY(switchAndWait(earlier, true));
        }
        // One prompt program that refuses now and consents later, as a person might.
        const QString prompt = refusing(exitCode);
        BrowserProtection protection(setup(prompt));
        QCOMPARE(protection.enabled(), from);
        QSignalSpy enabled(&protection, &BrowserProtection::enabledChanged);
        QSignalSpy errors(&protection, &BrowserProtection::errorTextChanged);

        QVERIFY(!switchAndWait(protection, !from));
        QCOMPARE(protection.enabled(), from);
        QCOMPARE(enabled.size(), 0);
        QCOMPARE(chromiumManaged(), from);
        QCOMPARE(QFileInfo::exists(path(record)), from);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(protection.errorText().startsWith(error), qPrintable(protection.errorText()));

        // The script changes under the same path, so the object keeps its setup and only the
        // answer differs. The success that follows must also clear the earlier error.
        QVERIFY(!StandInPrograms::write(prompt, "exec \"$@\"\n").isEmpty());
        QVERIFY(switchAndWait(protection, !from));
        QCOMPARE(protection.enabled(), !from);
        QCOMPARE(chromiumManaged(), !from);
        QCOMPARE(protection.errorText(), QString());
    }

    // A Firefox policy file that is not JSON is left alone; Chromium's is written all the
    // same, and the state shows what is in place.
    void partlyDoneSwitchShowsWhatChangedAndWhyNotAll()
    {
        QVERIFY(QDir().mkpath(QFileInfo(path(firefoxPolicy)).path()));
        QFile firefox(path(firefoxPolicy));
        QVERIFY(firefox.open(QIODevice::WriteOnly));
        firefox.write("{\"policies\": ");
        firefox.close();

        BrowserProtection protection(setup(consenting()));
        // The result is false although enabled() turns true: a failed switch does not mean that
        // nothing changed.
        QVERIFY(!switchAndWait(protection, true));
        QVERIFY(protection.enabled());
        QVERIFY(chromiumManaged());
        QVERIFY2(protection.errorText().contains(path(firefoxPolicy) +
                                                 QStringLiteral(" is not valid JSON")),
                 qPrintable(protection.errorText()));
    }

    // Another process may switch the policies; a refresh shows it, and a failure of this
    // one no longer stands.
    void refreshFollowsAnotherProcess()
    {
        BrowserProtection here(setup(refusing()));
        QVERIFY(!switchAndWait(here, true));
        QVERIFY(!here.errorText().isEmpty());
        QSignalSpy enabled(&here, &BrowserProtection::enabledChanged);

        BrowserProtection elsewhere(setup(consenting()));
        QVERIFY(switchAndWait(elsewhere, true));
        // What the other object did does not reach this one by itself; it shows its last reading
        // until refresh().
        QVERIFY(!here.enabled());
        here.refresh();
        QVERIFY(here.enabled());
        QCOMPARE(enabled.size(), 1);
        QCOMPARE(here.errorText(), QString());
        // A refresh that finds nothing new must not signal again.
        here.refresh();
        QCOMPARE(enabled.size(), 1);
    }

    void oneSwitchAtATime()
    {
        BrowserProtection protection(setup(consenting()));
        TaskProbe<bool> first(protection.switchTo(true));
        QVERIFY(protection.busy());
        // A call made during a running switch is not queued: it ends at once with false, and the
        // first switch still decides the final state.
        TaskProbe<bool> second(protection.switchTo(false));
        QVERIFY(second.ended());
        QVERIFY(!second.result());
        QVERIFY(first.wait(30000));
        QVERIFY(first.result());
        QVERIFY(!protection.busy());
        QVERIFY(protection.enabled());
        QVERIFY(chromiumManaged());
    }
};

QTEST_GUILESS_MAIN(TestBrowserProtection)
#include "tst_browserprotection.moc"
