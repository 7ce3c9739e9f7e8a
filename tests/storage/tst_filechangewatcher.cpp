// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "storage/FileChangeWatcher.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr auto quietTime = 50ms;
// Long enough for a second report of the same change to have come, were there one.
constexpr int settleMs = 6 * int(quietTime.count());

bool writeInPlace(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// As the preferences store and the hosts helper save: a new file renamed over the old one.
bool replace(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
           file.commit();
}

} // namespace

// Who changed a file does not matter, nor how: a window follows the preferences and the
// hosts file through every kind of write other programs make, each change reported once.
class TestFileChangeWatcher : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_preferences;
    QString m_hosts;
    int m_writes = 0;

    // Makes one change, named "<how> <file>"; false when it could not be made.
    bool change(const QString &step)
    {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString &path = words.at(1) == QLatin1String("hosts") ? m_hosts : m_preferences;
        const QByteArray content = "content " + QByteArray::number(++m_writes) + '\n';
        const QString &how = words.at(0);
        if (how == QLatin1String("write"))
            return writeInPlace(path, content);
        if (how == QLatin1String("replace"))
            return replace(path, content);
        if (how == QLatin1String("remove"))
            return QFile::remove(path);
        if (how == QLatin1String("chmod"))
            return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return false;
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Two files in two folders, as the preferences and /etc/hosts are.
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("config")));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("etc")));
        m_preferences = m_dir->filePath(QStringLiteral("config/preferences.json"));
        m_hosts = m_dir->filePath(QStringLiteral("etc/hosts"));
    }

    // Each step is one change, reported once, whatever came before it: a watch that a
    // rename or a removal ended must be back for the in-place write that follows.
    void everyChangeIsReportedOnce_data()
    {
        QTest::addColumn<bool>("filesThere");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("written in place")
            << true << QStringList{"write preferences", "write preferences", "write hosts"};
        QTest::newRow("replaced") << true
                                  << QStringList{"replace preferences", "replace preferences",
                                                 "replace hosts", "replace hosts"};
        QTest::newRow("replaced, then written in place")
            << true << QStringList{"replace hosts", "write hosts", "write hosts"};
        QTest::newRow("removed, made again, written in place")
            << true << QStringList{"remove preferences", "write preferences", "write preferences"};
        QTest::newRow("made after the watch began")
            << false << QStringList{"replace preferences", "write preferences", "write hosts"};
        QTest::newRow("permissions changed") << true << QStringList{"chmod hosts", "write hosts"};
    }
    void everyChangeIsReportedOnce()
    {
        QFETCH(bool, filesThere);
        QFETCH(QStringList, steps);
        if (filesThere) {
            QVERIFY(writeInPlace(m_preferences, "{}\n"));
            QVERIFY(writeInPlace(m_hosts, "127.0.0.1 localhost\n"));
        }
        FileChangeWatcher watcher({m_preferences, m_hosts}, quietTime);
        QSignalSpy changed(&watcher, &FileChangeWatcher::changed);
        QTest::qWait(settleMs);
        QCOMPARE(changed.size(), 0);

        for (int i = 0; i < steps.size(); ++i) {
            QVERIFY2(change(steps.at(i)), qPrintable(steps.at(i)));
            QVERIFY2(changed.wait(5000),
                     qPrintable(QStringLiteral("not reported: ") + steps.at(i)));
            QTest::qWait(settleMs);
            QCOMPARE(changed.size(), i + 1);
        }
    }

    // A save is a write and a rename, and a hosts run may save twice: one report after
    // they are all done, not one each.
    void aBurstIsReportedOnceAfterIt()
    {
        QVERIFY(writeInPlace(m_preferences, "{}\n"));
        QVERIFY(writeInPlace(m_hosts, "127.0.0.1 localhost\n"));
        // Long enough that the burst surely ends within it.
        FileChangeWatcher watcher({m_preferences, m_hosts}, 400ms);
        QSignalSpy changed(&watcher, &FileChangeWatcher::changed);

        for (int i = 0; i < 5; ++i) {
            QVERIFY(replace(m_preferences, "{\"n\":" + QByteArray::number(i) + "}\n"));
            QVERIFY(writeInPlace(m_hosts, "0.0.0.0 a" + QByteArray::number(i) + ".com\n"));
        }
        QVERIFY(changed.wait(5000));
        QTest::qWait(1200);
        QCOMPARE(changed.size(), 1);
    }

    // Nothing is watched that was not asked for: a file that does not exist, in a folder
    // that does not either, reports nothing and takes nothing down.
    void aFileInAMissingFolderIsNoError()
    {
        QVERIFY(writeInPlace(m_hosts, "127.0.0.1 localhost\n"));
        FileChangeWatcher watcher(
            {m_dir->filePath(QStringLiteral("gone/preferences.json")), m_hosts}, quietTime);
        QSignalSpy changed(&watcher, &FileChangeWatcher::changed);
        QVERIFY(writeInPlace(m_hosts, "0.0.0.0 a.com\n"));
        QVERIFY(changed.wait(5000));
        QTest::qWait(settleMs);
        QCOMPARE(changed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestFileChangeWatcher)
#include "tst_filechangewatcher.moc"
