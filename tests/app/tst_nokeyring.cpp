// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "PrivateSessionBus.h"
#include "SecretServiceStandIn.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

// The real screens and services on a desktop session without a keyring: a session bus
// with no Secret Service on it and none that it can start; then with a keyring whose
// prompts the user cancels.
class TestNoKeyring : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateSessionBus> m_bus;
    // Registered once, by the first row that wants it: libsecret keeps its first
    // connection to the bus for the process.
    std::unique_ptr<SecretServiceStandIn> m_keyring;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        TARNWICK_REQUIRE_EMULATORS();
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY(!m_bus->address().isEmpty());
        // Before anything in this process reaches for the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
    }

    // The sign-in lasts for the run only, and the main screen says so under the account
    // line, once, with why. The rows run in this order: the keyring comes with the second.
    void mainScreenSaysTheSessionWillNotBeRemembered_data()
    {
        QTest::addColumn<bool>("keyring");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("line");
        QTest::newRow("no keyring service")
            << false << QStringLiteral("The keyring failed")
            << QStringLiteral("The keyring failed: the session will not be remembered after "
                              "Tarnwick quits.");
        QTest::newRow("the keyring's prompt cancelled")
            << true << QStringLiteral("The keyring's prompt was cancelled")
            << QStringLiteral("The keyring's prompt was cancelled: the session will not be "
                              "remembered after Tarnwick quits.");
    }
    void mainScreenSaysTheSessionWillNotBeRemembered()
    {
        QFETCH(bool, keyring);
        QFETCH(QString, logged);
        QFETCH(QString, line);
        if (keyring) {
            m_keyring = std::make_unique<SecretServiceStandIn>();
            QVERIFY(m_keyring->registerOn(m_bus->address()));
            m_keyring->setPromptsDismissed(true);
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Sandbox sandbox(dir.path());
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(logged) +
                               QStringLiteral(" \\(.+\\): the session will not be "
                                              "remembered after Tarnwick quits\\.$")));
        RunningApp app(sandbox.options(StandInPrograms::consenting(QDir(dir.path()))));
        QuickDriver ui(app.openWindow());
        QVERIFY(ui.window());
        QTRY_VERIFY(ui.shown(QStringLiteral("signInScreen")));

        QVERIFY(app.signUp(EmulatorSupport::uniqueEmail(QStringLiteral("nokeyring"))));
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("mainScreen")), 15000);
        const QList<QQuickItem *> lines = ui.findVisible(QStringLiteral("keyringLine"));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first()->property("text").toString(), line);
        QQuickItem *account = ui.find(QStringLiteral("accountLine"));
        QVERIFY(lines.first()->mapToScene({0, 0}).y() >=
                account->mapToScene({0, account->height()}).y());
    }
};

QTEST_MAIN(TestNoKeyring)
#include "tst_nokeyring.moc"
