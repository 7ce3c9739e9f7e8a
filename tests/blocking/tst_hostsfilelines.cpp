// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "blocking/HostsFileLines.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString helperPath = QStringLiteral(TARNWICK_HOSTS_HELPER);

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

} // namespace

// What the window reads in the hosts file without an administrator: whether the helper
// would find a line of a site there. It is asked before a site removed elsewhere is only
// dropped from the list, with no run and no prompt.
class TestHostsFileLines : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_hosts;

    struct HelperRun
    {
        bool ran = false;
        bool changed = false;
        QByteArray complaint;
    };
    // The real helper's unblock of `names` on a copy of `content`. With no record it takes
    // out every block line of the names: the copy changes when it found one.
    HelperRun unblockOnACopy(const QByteArray &content, const QStringList &names)
    {
        const QString copy = m_dir->filePath(QStringLiteral("hosts-for-helper"));
        const QString input = m_dir->filePath(QStringLiteral("names"));
        if (!writeAll(copy, content) || !writeAll(input, names.join(QLatin1Char('\n')).toUtf8()))
            return {false, false, "cannot write the helper's files"};
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("PKEXEC_UID"));
        helper.setProcessEnvironment(environment);
        helper.setStandardInputFile(input);
        helper.start(helperPath, {QStringLiteral("unblock"), QStringLiteral("--hosts-file"), copy});
        const bool ran = helper.waitForFinished(60000) &&
                         helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
        return {ran, readAll(copy) != content, helper.readAllStandardError()};
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_hosts = m_dir->filePath(QStringLiteral("hosts"));
    }

    // Each line read by the window and by the helper, with the answer both must give. The
    // lines marked "hand-written" are what a person or another program may have put in the
    // file: a name on such a line is blocked, but not by a line the helper would take out,
    // so asking the administrator to unblock it would change nothing.
    void readsTheLinesTheHelperFinds_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("found");

        const QStringList x{QStringLiteral("x.com")};
        const QStringList both{QStringLiteral("x.com"), QStringLiteral("www.x.com")};
        QTest::newRow("the line") << QByteArray("127.0.0.1 localhost\n0.0.0.0 x.com\n") << x
                                  << true;
        QTest::newRow("the www form's line, the site's missing")
            << QByteArray("0.0.0.0 www.x.com\n") << both << true;
        QTest::newRow("last line without a break")
            << QByteArray("# start\n0.0.0.0 x.com") << x << true;
        QTest::newRow("CRLF") << QByteArray("::1 localhost\r\n0.0.0.0 x.com\r\n") << x << true;
        QTest::newRow("the name in another case") << QByteArray("0.0.0.0 X.Com\n") << x << true;
        QTest::newRow("a site listed in upper case")
            << QByteArray("0.0.0.0 x.com\n") << QStringList{QStringLiteral("X.COM")} << true;
        QTest::newRow("empty file") << QByteArray() << x << false;
        QTest::newRow("another site")
            << QByteArray("0.0.0.0 notx.com\n0.0.0.0 x.com.au\n") << x << false;
        QTest::newRow("another address") << QByteArray("127.0.0.1 x.com\n") << x << false;
        QTest::newRow("a comment") << QByteArray("# 0.0.0.0 x.com\n") << x << false;
        // What a rewrite in place leaves when it is killed before it switches the line on.
        QTest::newRow("a line not yet switched on") << QByteArray("#.0.0.0 x.com\n") << x << false;

        QTest::newRow("hand-written: second name of a line")
            << QByteArray("0.0.0.0 y.com x.com\n") << x << false;
        QTest::newRow("hand-written: first name of a line")
            << QByteArray("0.0.0.0 x.com y.com\n") << x << false;
        QTest::newRow("hand-written: two spaces") << QByteArray("0.0.0.0  x.com\n") << x << false;
        QTest::newRow("hand-written: a tab") << QByteArray("0.0.0.0\tx.com\n") << x << false;
        QTest::newRow("hand-written: a leading blank")
            << QByteArray(" 0.0.0.0 x.com\n") << x << false;
        QTest::newRow("hand-written: a trailing blank")
            << QByteArray("0.0.0.0 x.com \n") << x << false;
        QTest::newRow("hand-written: a comment after the name")
            << QByteArray("0.0.0.0 x.com # mine\n") << x << false;
        QTest::newRow("hand-written: a comment right after the name")
            << QByteArray("0.0.0.0 x.com#mine\n") << x << false;
        QTest::newRow("two carriage returns") << QByteArray("0.0.0.0 x.com\r\r\n") << x << false;
        QTest::newRow("a carriage return inside the name")
            << QByteArray("0.0.0.0 x\r.com\n") << x << false;
        QTest::newRow("lines broken by carriage returns alone")
            << QByteArray("0.0.0.0 a.com\r0.0.0.0 x.com\r") << x << false;
        // Host names compare in ASCII: the Kelvin sign and the long s fold to k and s in
        // Unicode, but a resolver looks up neither as those letters.
        QTest::newRow("a Kelvin sign for k") << QByteArray("0.0.0.0 \xE2\x84\xAAiwi.com\n")
                                             << QStringList{QStringLiteral("kiwi.com")} << false;
        QTest::newRow("a long s for s") << QByteArray("0.0.0.0 \xC5\xBFite.com\n")
                                        << QStringList{QStringLiteral("site.com")} << false;
    }
    void readsTheLinesTheHelperFinds()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, names);
        QFETCH(bool, found);
        QVERIFY(writeAll(m_hosts, content));

        QCOMPARE(HostsFileLines::holdsAny(m_hosts, names), found);
        const HelperRun helper = unblockOnACopy(content, names);
        QVERIFY2(helper.ran, helper.complaint.constData());
        QCOMPARE(helper.changed, found);
    }

    // Only the helper can tell what a file it cannot read holds: the window then asks it.
    void unreadableFileMayHoldAny()
    {
        QVERIFY(HostsFileLines::holdsAny(m_dir->filePath(QStringLiteral("missing")),
                                         {QStringLiteral("x.com")}));
        QVERIFY(HostsFileLines::holdsAny(m_dir->path(), {QStringLiteral("x.com")}));
    }
};

QTEST_GUILESS_MAIN(TestHostsFileLines)
#include "tst_hostsfilelines.moc"
