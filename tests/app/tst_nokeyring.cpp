// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "PrivateSessionBus.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

// The real screens and services on a desktop session without a keyring: a session bus
// with no Secret Service on it and none that it can start.
class TestNoKeyring : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateSessionBus> m_bus;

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
    // line, once.
    void mainScreenSaysTheSessionWillNotBeRemembered()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Sandbox sandbox(dir.path());
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "^The keyring failed \\(.+\\): the session will not be "
                                 "remembered after Tarnwick quits\\.$")));
        RunningApp app(sandbox.options(StandInPrograms::consenting(QDir(dir.path()))));
        QuickDriver ui(app.openWindow());
        QVERIFY(ui.window());
        QTRY_VERIFY(ui.shown(QStringLiteral("signInScreen")));

        QVERIFY(app.signUp(EmulatorSupport::uniqueEmail(QStringLiteral("nokeyring"))));
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("mainScreen")), 15000);
        const QList<QQuickItem *> lines = ui.findVisible(QStringLiteral("keyringLine"));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first()->property("text").toString(),
                 QStringLiteral("The keyring failed: the session will not be remembered after "
                                "Tarnwick quits."));
        QQuickItem *account = ui.find(QStringLiteral("accountLine"));
        QVERIFY(lines.first()->mapToScene({0, 0}).y() >=
                account->mapToScene({0, account->height()}).y());
    }
};

QTEST_MAIN(TestNoKeyring)
#include "tst_nokeyring.moc"
