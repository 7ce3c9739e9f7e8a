#include "../blocking/StandInPrograms.h"
#include "EmulatorSupport.h"
#include "QuickDriver.h"
#include "app/AppServices.h"
#include "app/TarnwickApplication.h"
#include "base/ConsoleLine.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

// The whole daily cycle with every real part: the screens, the account service and the
// goal lookup against the local emulators, the keyring, and the hosts commands through
// /bin/sh on a sandbox hosts file. Then the built binary is started to show that the
// session survives a restart.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private:
    const QByteArray m_baseHosts = "127.0.0.1 localhost\n";
    QTemporaryDir m_dir;

    QString hostsPath() const { return m_dir.filePath(QStringLiteral("hosts")); }
    QString configHome() const { return m_dir.filePath(QStringLiteral("config")); }
    QByteArray hosts() const
    {
        QFile file(hostsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QFile file(hostsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_baseHosts);
    }

    void signUpBlockCompleteGoalsAndRestart()
    {
        TARNWICK_REQUIRE_EMULATORS();
        const QString elevation = StandInPrograms::consenting(QDir(m_dir.path()));
        const QString email = EmulatorSupport::uniqueEmail(QStringLiteral("e2e"));
        QString accountId;
        ConsoleLineCapture console;
        {
            AppServices::Options options;
            options.hostsFile = hostsPath();
            options.elevationProgram = elevation;
            options.preferencesFile = configHome() + QStringLiteral("/tarnwick/preferences.json");
            AppServices services(options);
            TarnwickApplication application(services);
            QQuickWindow *window = application.openWindow();
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QuickDriver ui(window);

            QTRY_VERIFY(ui.shown(QStringLiteral("loginView")));
            ui.type(QStringLiteral("emailField"), email);
            ui.type(QStringLiteral("passwordField"), QStringLiteral("secret123"));
            ui.click(QStringLiteral("signUpButton"));
            QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("contentViewScreen")), 15000);
            QCOMPARE(ui.text(QStringLiteral("accountLine")),
                     QStringLiteral("Signed in as: ") + email);
            accountId = services.accounts().currentAccount()->accountId;

            // No record yet: the appearance re-blocks the (empty) list once.
            QTRY_VERIFY_WITH_TIMEOUT(
                console.lines.contains(QStringLiteral("Websites re-blocked successfully.")), 15000);
            QCOMPARE(ui.text(QStringLiteral("goalLine")),
                     QStringLiteral("Goals Not Yet Complete."));

            ui.type(QStringLiteral("websiteField"), QStringLiteral("www.example.org"));
            ui.pressReturn();
            QTRY_COMPARE_WITH_TIMEOUT(
                hosts(), m_baseHosts + "0.0.0.0 example.org\n0.0.0.0 www.example.org\n", 15000);
            QTRY_COMPARE(ui.text(QStringLiteral("websiteField")), QString());

            const QDate today = QDate::currentDate();
            QString error;
            QVERIFY2(EmulatorSupport::putDocument(
                         QStringLiteral("Users/%1/GoalCompletionDates/%2/%3/%4")
                             .arg(accountId)
                             .arg(today.year())
                             .arg(today.month(), 2, 10, QLatin1Char('0'))
                             .arg(today.day(), 2, 10, QLatin1Char('0')),
                         {{QStringLiteral("allGoalsComplete"),
                           QJsonObject{{QStringLiteral("booleanValue"), true}}}},
                         &error),
                     qPrintable(error));

            ui.click(QStringLiteral("syncButton"));
            QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                      QStringLiteral("Goals Complete!"), 15000);
            QTRY_COMPARE_WITH_TIMEOUT(hosts(), m_baseHosts, 15000);
            QTRY_VERIFY(console.lines.contains(QStringLiteral("All websites unblocked.")));
            QCOMPARE(ui.text(QStringLiteral("resultLine")), QStringLiteral("Websites Unblocked."));
            QCOMPARE(ui.findVisible(QStringLiteral("unblockButton")).size(), 1);

            // File > New Window: a window with a root view and session model of its own,
            // which finds the same account.
            QVERIFY(QMetaObject::invokeMethod(window, "newWindowRequested"));
            const QList<QQuickWindow *> windows =
                application.findChildren<QQuickWindow *>(Qt::FindDirectChildrenOnly);
            QCOMPARE(windows.size(), 2);
            QQuickWindow *second = windows.last() == window ? windows.first() : windows.last();
            QVERIFY(QTest::qWaitForWindowExposed(second));
            QuickDriver secondUi(second);
            QTRY_VERIFY(secondUi.shown(QStringLiteral("contentViewScreen")));
            QVERIFY(secondUi.find(QStringLiteral("mainViewContent")) !=
                    ui.find(QStringLiteral("mainViewContent")));
            // A screen of its own runs its own lookup.
            QTRY_COMPARE_WITH_TIMEOUT(secondUi.text(QStringLiteral("goalLine")),
                                      QStringLiteral("Goals Complete!"), 15000);
        }

        // A restart of the real program finds the session in the keyring and goes
        // straight to the main screen, which runs its check and today's lookup.
        QProcess tarnwick;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
        tarnwick.setProcessEnvironment(environment);
        tarnwick.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tarnwick.start(QStringLiteral(TARNWICK_BINARY),
                       {QStringLiteral("--hosts-file"), hostsPath(),
                        QStringLiteral("--elevation-program"), elevation});
        QVERIFY(tarnwick.waitForStarted());
        QByteArray output;
        const auto saw = [&](const QByteArray &line) {
            output += tarnwick.readAllStandardOutput();
            return output.split('\n').contains(line);
        };
        QTRY_VERIFY_WITH_TIMEOUT(saw("All Goals Complete: true"), 30000);
        QCOMPARE(output.split('\n').count("Signed in"), 2);
        QVERIFY(output.split('\n').contains(
            QDate::currentDate().toString(QStringLiteral("MM-dd-yy")).toUtf8()));
        tarnwick.terminate();
        QVERIFY(tarnwick.waitForFinished(10000));
        QCOMPARE(hosts(), m_baseHosts);
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
