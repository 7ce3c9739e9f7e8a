// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "storage/JsonPreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// What another program leaves in the file: the whole object, written in one go.
void writeAsAnotherProgram(const QString &path, const QJsonObject &values)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is closed when the function returns, so the bytes are written out before the store
    // looks again.
    file.write(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

// Reads past the store, so a check sees what was really saved. A file that cannot be opened or
// holds no object gives an empty object, in which every key is missing.
QJsonObject onDisk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Each test that stores values works in its own temporary folder with an explicit path. A second
// store on the same path plays a later run or another program.
class TestJsonPreferencesStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode moves the standard folders away from the user's own, so asking for the default
    // location does not lead to real preferences.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void valuesKeepTheirTypeAcrossRuns()
    {
        QTemporaryDir dir;
        // The folder "prefs" does not exist yet, so the first write has to create it.
        const QString path = dir.filePath(QStringLiteral("prefs/preferences.json"));
        {
            // The inner block ends the first store before the second opens, so what is read back
            // can only come from the file.
            JsonPreferencesStore store(path);
            store.setObject(QStringList{QStringLiteral("a.com"), QStringLiteral("b.org")},
                            QStringLiteral("blockedWebsites"));
            store.setObject(QVariantList{QStringLiteral("x"), 42}, QStringLiteral("mixed"));
            store.setObject(QStringLiteral("03-07-25"), QStringLiteral("lastBlockedDate"));
            store.setBool(true, QStringLiteral("isLoggedIn"));
        }
        JsonPreferencesStore reopened(path);
        QCOMPARE(reopened.object(QStringLiteral("blockedWebsites")).toStringList(),
                 (QStringList{QStringLiteral("a.com"), QStringLiteral("b.org")}));
        const QVariantList mixed = reopened.object(QStringLiteral("mixed")).toList();
        QCOMPARE(mixed.size(), 2);
        QCOMPARE(mixed.at(0).typeId(), QMetaType::QString);
        // Only "not a text" is asked of the number, because the numeric type that comes back from
        // JSON is not what this test is about.
        QVERIFY(mixed.at(1).typeId() != QMetaType::QString);
        QCOMPARE(reopened.string(QStringLiteral("lastBlockedDate")), QStringLiteral("03-07-25"));
        QCOMPARE(reopened.object(QStringLiteral("isLoggedIn")).typeId(), QMetaType::Bool);
        QVERIFY(reopened.object(QStringLiteral("isLoggedIn")).toBool());
        // Only texts answer a string read.
        QCOMPARE(reopened.string(QStringLiteral("isLoggedIn")), std::nullopt);
        QCOMPARE(reopened.string(QStringLiteral("missing")), std::nullopt);
        // A missing key gives an invalid QVariant from object() and nullopt from string(), so
        // callers can tell it from an empty value.
        QVERIFY(!reopened.object(QStringLiteral("missing")).isValid());
    }

    void writeIsSeenAtOnceAndOverwrites()
    {
        QTemporaryDir dir;
        JsonPreferencesStore store(dir.filePath(QStringLiteral("p.json")));
        store.setObject(QStringLiteral("one"), QStringLiteral("k"));
        store.setObject(QStringLiteral("two"), QStringLiteral("k"));
        QCOMPARE(store.string(QStringLiteral("k")), QStringLiteral("two"));
        // A new store reads the value while the first is still alive, so the write must have
        // reached the file at once and not wait for the destructor.
        QCOMPARE(JsonPreferencesStore(dir.filePath(QStringLiteral("p.json")))
                     .string(QStringLiteral("k")),
                 QStringLiteral("two"));
    }

    // Storing what the file already holds leaves the file alone: windows watch it, and a
    // value changed by another program in between is written again.
    void theSameValueAgainWritesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        // Tells which file the path leads to, or 0 when there is none. The store replaces the file
        // by renaming, so an unchanged inode means that nothing was written.
        const auto inode = [&path] {
            struct stat status
            {
            };
            return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino
                                                                             : ino_t(0);
        };
        JsonPreferencesStore store(path);
        QVERIFY(store.setBool(true, QStringLiteral("listBlocked")));
        const ino_t first = inode();
        // Without this check two missing files would compare as 0 and 0 and pass.
        QVERIFY(first != 0);
        // A rewrite renames a new file into place, while the old one still holds its inode.
        QVERIFY(store.setBool(true, QStringLiteral("listBlocked")));
        QCOMPARE(inode(), first);

        // The first store wrote true and the second then writes false. If the first compared with
        // its own memory it would skip the next true and leave false on disk; it has to compare
        // with the file.
        JsonPreferencesStore other(path);
        QVERIFY(other.setBool(false, QStringLiteral("listBlocked")));
        QVERIFY(store.setBool(true, QStringLiteral("listBlocked")));
        QCOMPARE(JsonPreferencesStore(path).object(QStringLiteral("listBlocked")), QVariant(true));
    }

    void unreadableFileIsMovedAsideNotLost_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray("{\"blockedWebsites\": [\"a.com\"");
        // Valid JSON, but an array has no keys to read, so it must be treated like a broken file.
        QTest::newRow("not an object") << QByteArray("[1, 2, 3]");
        // The length is given because the content begins with a zero byte, at which a plain C
        // string would already end.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 12);
    }

    void unreadableFileIsMovedAsideNotLost()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        JsonPreferencesStore store(path);
        // The read finds no value, and by the time it returns the broken file must have been moved
        // aside.
        QVERIFY(!store.object(QStringLiteral("blockedWebsites")).isValid());

        // The end of the new name varies, so the copy is found by pattern. Exactly one is
        // expected: a single bad file must not be set aside twice.
        const QStringList aside =
            QDir(dir.path()).entryList({QStringLiteral("preferences.json.corrupt-*")});
        QCOMPARE(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Compared byte for byte, so that whatever could be rescued by hand is still there.
        QCOMPARE(kept.readAll(), content);

        // The store is usable again and the next write makes a valid file.
        store.setBool(false, QStringLiteral("isLoggedIn"));
        QCOMPARE(JsonPreferencesStore(path).object(QStringLiteral("isLoggedIn")).toBool(), false);
    }

    void anotherProgramsKeysSurviveOurWrites()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        JsonPreferencesStore store(path);
        QVERIFY(store.setObject(QStringLiteral("03-06-25"), QStringLiteral("lastBlockedDate")));

        // Another program adds its own key and moves one of ours on, after our last write.
        writeAsAnotherProgram(
            path, {{QStringLiteral("lastBlockedDate"), QStringLiteral("03-07-25")},
                   {QStringLiteral("GoalsAchievedHistory"), QStringLiteral("03-07-25")}});
        // The store was opened before this key existed, so a read has to take in the file's newer
        // content.
        QCOMPARE(store.string(QStringLiteral("GoalsAchievedHistory")), QStringLiteral("03-07-25"));

        // Writes a third key. The store must add it to what the file holds now: its own older
        // 03-06-25 may not come back over 03-07-25, and the foreign key has to stay.
        QVERIFY(store.setObject(QStringList{QStringLiteral("a.com")},
                                QStringLiteral("blockedWebsites")));
        const QJsonObject file = onDisk(path);
        QCOMPARE(file.value(QStringLiteral("GoalsAchievedHistory")).toString(),
                 QStringLiteral("03-07-25"));
        QCOMPARE(file.value(QStringLiteral("lastBlockedDate")).toString(),
                 QStringLiteral("03-07-25"));
        QCOMPARE(file.value(QStringLiteral("blockedWebsites")).toVariant().toStringList(),
                 QStringList{QStringLiteral("a.com")});
    }

    void failedWriteIsReportedKeptAndStoredByTheNextWrite()
    {
        QTemporaryDir dir;
        // A regular file where the directory should be: no write can succeed, even as root.
        const QString folder = dir.filePath(QStringLiteral("config"));
        const QString path = folder + QStringLiteral("/preferences.json");
        JsonPreferencesStore store(path);
        {
            // Creates an empty regular file and closes it at the end of the block. From then on
            // the path runs through something that is not a folder.
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }

        const QRegularExpression warning(QStringLiteral("cannot write preferences"));
        // One expected warning for each of the two failing writes below. Qt Test fails the test if
        // an expected message does not appear, so the number of warnings is checked as well.
        QTest::ignoreMessage(QtWarningMsg, warning);
        QTest::ignoreMessage(QtWarningMsg, warning);
        // A failed write returns false and leaves an error text, but the value stays readable from
        // the store.
        QVERIFY(!store.setObject(QStringLiteral("03-07-25"), QStringLiteral("lastBlockedDate")));
        QVERIFY(!store.writeError().isEmpty());
        QCOMPARE(store.string(QStringLiteral("lastBlockedDate")), QStringLiteral("03-07-25"));
        // A second value now waits to be saved, so the later write has more than one to catch up
        // on.
        QVERIFY(!store.setBool(true, QStringLiteral("isLoggedIn")));

        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        // Meanwhile another program wrote the file, also a key that we have not saved yet.
        writeAsAnotherProgram(
            path, {{QStringLiteral("lastBlockedDate"), QStringLiteral("01-01-20")},
                   {QStringLiteral("GoalsAchievedHistory"), QStringLiteral("03-07-25")}});

        // One successful write stores all that was waiting: isLoggedIn, and lastBlockedDate as
        // 03-07-25 over the other program's 01-01-20. A value not yet saved wins over the file,
        // while one already saved gives way to it, as in the test before.
        QVERIFY(store.setObject(QStringList{QStringLiteral("a.com")},
                                QStringLiteral("blockedWebsites")));
        // The success clears the error, so the text describes the latest write and not an old
        // failure.
        QCOMPARE(store.writeError(), QString());
        const QJsonObject file = onDisk(path);
        QCOMPARE(file.value(QStringLiteral("lastBlockedDate")).toString(),
                 QStringLiteral("03-07-25"));
        QCOMPARE(file.value(QStringLiteral("isLoggedIn")), QJsonValue(true));
        QCOMPARE(file.value(QStringLiteral("GoalsAchievedHistory")).toString(),
                 QStringLiteral("03-07-25"));
        QCOMPARE(file.value(QStringLiteral("blockedWebsites")).toVariant().toStringList(),
                 QStringList{QStringLiteral("a.com")});
    }

    void keepCopyLeavesTheFileAsItWas()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        JsonPreferencesStore store(path);
        // An empty path is the answer when there is no file.
        QCOMPARE(store.keepCopy(), QString()); // nothing to copy yet

        QVERIFY(store.setObject(QVariantList{QStringLiteral("a.com"), 3},
                                QStringLiteral("blockedWebsites")));
        // Taken before keepCopy(), so the copy can be compared with the file as it was.
        const QByteArray before = bytesOf(path);
        const QString copy = store.keepCopy();
        // The copy gets the same kind of name as a broken file that is set aside, but here the
        // original stays in use.
        QVERIFY(copy.startsWith(path + QStringLiteral(".corrupt-")));
        QCOMPARE(bytesOf(copy), before);

        // The copy is not the store's file: later writes leave it alone.
        QVERIFY(store.setObject(QStringList{QStringLiteral("a.com")},
                                QStringLiteral("blockedWebsites")));
        QCOMPARE(bytesOf(copy), before);
        // Shows that the write did change the file; otherwise the unchanged copy above would prove
        // nothing.
        QVERIFY(bytesOf(path) != before);
    }

    void defaultLocationIsThePerUserConfigDirectory()
    {
        QTemporaryDir dir;
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        QVERIFY(
            JsonPreferencesStore::defaultFilePath().endsWith(QStringLiteral("/preferences.json")));
        // Both sides ask Qt for the folder, so the check holds wherever the platform or test mode
        // puts it.
        QVERIFY(JsonPreferencesStore::defaultFilePath().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)));
    }
};

// The preferences need no window system, so the tests run under a QCoreApplication.
QTEST_GUILESS_MAIN(TestJsonPreferencesStore)
#include "tst_jsonpreferencesstore.moc"
