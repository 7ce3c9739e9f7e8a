#include "storage/JsonPreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestJsonPreferencesStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void valuesKeepTheirTypeAcrossRuns()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs/preferences.json"));
        {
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
        QVERIFY(mixed.at(1).typeId() != QMetaType::QString);
        QCOMPARE(reopened.string(QStringLiteral("lastBlockedDate")), QStringLiteral("03-07-25"));
        QCOMPARE(reopened.object(QStringLiteral("isLoggedIn")).typeId(), QMetaType::Bool);
        QVERIFY(reopened.object(QStringLiteral("isLoggedIn")).toBool());
        // Only texts answer a string read.
        QCOMPARE(reopened.string(QStringLiteral("isLoggedIn")), std::nullopt);
        QCOMPARE(reopened.string(QStringLiteral("missing")), std::nullopt);
        QVERIFY(!reopened.object(QStringLiteral("missing")).isValid());
    }

    void writeIsSeenAtOnceAndOverwrites()
    {
        QTemporaryDir dir;
        JsonPreferencesStore store(dir.filePath(QStringLiteral("p.json")));
        store.setObject(QStringLiteral("one"), QStringLiteral("k"));
        store.setObject(QStringLiteral("two"), QStringLiteral("k"));
        QCOMPARE(store.string(QStringLiteral("k")), QStringLiteral("two"));
        QCOMPARE(JsonPreferencesStore(dir.filePath(QStringLiteral("p.json")))
                     .string(QStringLiteral("k")),
                 QStringLiteral("two"));
    }

    void unreadableFileIsMovedAsideNotLost_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray("{\"blockedWebsites\": [\"a.com\"");
        QTest::newRow("not an object") << QByteArray("[1, 2, 3]");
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
        QVERIFY(!store.object(QStringLiteral("blockedWebsites")).isValid());

        const QStringList aside =
            QDir(dir.path()).entryList({QStringLiteral("preferences.json.corrupt-*")});
        QCOMPARE(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);

        // The store is usable again and the next write makes a valid file.
        store.setBool(false, QStringLiteral("isLoggedIn"));
        QCOMPARE(JsonPreferencesStore(path).object(QStringLiteral("isLoggedIn")).toBool(), false);
    }

    void defaultLocationIsThePerUserConfigDirectory()
    {
        QTemporaryDir dir;
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        QVERIFY(
            JsonPreferencesStore::defaultFilePath().endsWith(QStringLiteral("/preferences.json")));
        QVERIFY(JsonPreferencesStore::defaultFilePath().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)));
    }
};

QTEST_GUILESS_MAIN(TestJsonPreferencesStore)
#include "tst_jsonpreferencesstore.moc"
