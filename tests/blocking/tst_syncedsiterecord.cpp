// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "blocking/SyncedSiteRecord.h"
#include "storage/JsonPreferencesStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// fileWith() writes under this constant and the reads look it up by the same one. With a key that
// did not match, the rows of readsAnythingElseAsNone() would pass without testing anything.
const QString key = QStringLiteral("syncedWebsites");

// The values differ from field to field, so a mix-up such as version 7 for highestVersion 9 fails
// a comparison. b.example has an empty text: such a site still belongs to the record.
const QByteArray recordJson =
    "{\"uid\":\"u1\",\"sites\":{\"a.example\":\"t1\",\"b.example\":\"\"},\"version\":\"7\","
    "\"highestVersion\":\"9\",\"userUpdateTime\":\"t0\",\"readOn\":\"2027-01-04\"}";

// The preferences file as a version of Tarnwick left it, with the record in either form.
QByteArray fileWith(const QByteArray &value)
{
    // The value is spliced in as it is, so it has to be complete JSON: a text brings its own
    // quotes.
    return "{\"blockedWebsites\":[\"a.example\"],\"" + key.toUtf8() + "\":" + value + "}";
}

} // namespace

// The synced record on a real preferences file: both forms it was ever stored in read the
// same, and what is written reads back as written.
class TestSyncedSiteRecord : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Gives an empty path on failure, because QVERIFY returns without a value and cannot be used
    // in a function that has a result. The callers check the path instead.
    QString writeFile(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("preferences.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(content) != content.size())
            return {};
        // Leaving the function closes the file, which flushes it before a store opens the path.
        return path;
    }

private Q_SLOTS:
    void readsEitherStoredForm_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("object") << recordJson;
        // Earlier versions kept the object as JSON text.
        QTest::newRow("text") << QJsonDocument(QJsonObject{{QStringLiteral("t"),
                                                            QString::fromUtf8(recordJson)}})
                                     .toJson(QJsonDocument::Compact)
                                     .mid(5)
                                     .chopped(1);
    }
    void readsEitherStoredForm()
    {
        QFETCH(QByteArray, value);
        const QString path = writeFile(fileWith(value));
        QVERIFY(!path.isEmpty());
        const JsonPreferencesStore store(path);

        // Each row is read through both accessors of the store, so fromStored() has to give the
        // same record for either kind of argument.
        for (const SyncedSiteRecord &record : {SyncedSiteRecord::fromStored(store.json(key)),
                                               SyncedSiteRecord::fromStored(store.object(key))}) {
            QCOMPARE(record.uid, QStringLiteral("u1"));
            QCOMPARE(record.version, QStringLiteral("7"));
            QCOMPARE(record.highestVersion, QStringLiteral("9"));
            QCOMPARE(record.userUpdateTime, QStringLiteral("t0"));
            QCOMPARE(record.readOn, QStringLiteral("2027-01-04"));
            // The null QString matches the stored empty text, since Qt compares the two as equal.
            const QMap<QString, QString> sites{{QStringLiteral("a.example"), QStringLiteral("t1")},
                                               {QStringLiteral("b.example"), QString()}};
            QCOMPARE(record.sites(), sites);
        }
    }

    // Whatever else is stored under the key reads as no record: the sync then starts over
    // (everything here is uploaded, nothing unblocked), it does not fail.
    void readsAnythingElseAsNone_data()
    {
        QTest::addColumn<QByteArray>("value");
        // An empty value is the mark for a file without the key; the test then writes other
        // content.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("number") << QByteArray("3");
        QTest::newRow("array") << QByteArray("[\"a.example\"]");
        // In the file this is a valid JSON text, and only its content, {"uid":, breaks off. The
        // file itself still parses, so the failure is in reading the record.
        QTest::newRow("text that is no JSON") << QByteArray("\"{\\\"uid\\\":\"");
        QTest::newRow("fields of other kinds")
            << QByteArray("{\"uid\":5,\"sites\":[\"a.example\"],\"readOn\":true}");
    }
    void readsAnythingElseAsNone()
    {
        QFETCH(QByteArray, value);
        // fileWith() with an empty value would leave nothing after the colon, and the row would
        // test a broken file instead of an absent key.
        const QString path =
            writeFile(value.isEmpty() ? QByteArray("{\"other\":1}") : fileWith(value));
        QVERIFY(!path.isEmpty());
        const SyncedSiteRecord record =
            SyncedSiteRecord::fromStored(JsonPreferencesStore(path).json(key));
        QVERIFY(record.uid.isEmpty());
        QVERIFY(record.readOn.isEmpty());
        QVERIFY(record.sites().isEmpty());
    }

    // Written as a JSON object, read back by a new store (another process) as it was.
    void storesTheObjectAsItIs()
    {
        // The old value is a plain text, so the update also has to replace a value of another
        // kind.
        const QString path = writeFile(fileWith(QByteArray("\"") + "old" + "\""));
        QVERIFY(!path.isEmpty());
        SyncedSiteRecord record;
        record.uid = QStringLiteral("u2");
        record.version = QStringLiteral("read again");
        record.readOn = QStringLiteral("2027-01-05");
        record.setSites({{QStringLiteral("xn--bcher-kva.example"), QStringLiteral("t9")},
                         {QStringLiteral("c.example"), QString()}});
        // The current value handed to the function is ignored: the record replaces it whole. This
        // store is a temporary that is gone after the statement, so the reader below gets its data
        // from the file.
        JsonPreferencesStore(path).update(
            key, [&record](const QVariant &) { return record.toStored(); });

        const JsonPreferencesStore reader(path);
        // fromStored() takes the text form too, so the comparisons below would not show which form
        // was written.
        QVERIFY(reader.json(key).isObject());
        const SyncedSiteRecord read = SyncedSiteRecord::fromStored(reader.json(key));
        QCOMPARE(read.uid, record.uid);
        QCOMPARE(read.version, record.version);
        QCOMPARE(read.readOn, record.readOn);
        QCOMPARE(read.sites(), record.sites());
        QVERIFY(read.sameSites(record));
        // The other keys of the file are kept.
        QCOMPARE(reader.object(QStringLiteral("blockedWebsites")).toStringList(),
                 QStringList{QStringLiteral("a.example")});
    }

    void removesOneSite()
    {
        SyncedSiteRecord record;
        record.setSites({{QStringLiteral("a.example"), QStringLiteral("t1")},
                         {QStringLiteral("b.example"), QStringLiteral("t2")}});
        QVERIFY(record.remove(QStringLiteral("a.example")));
        // The result tells whether there was something to remove, so a second removal gives false.
        QVERIFY(!record.remove(QStringLiteral("a.example")));
        QVERIFY(!record.contains(QStringLiteral("a.example")));
        QVERIFY(record.contains(QStringLiteral("b.example")));
        QCOMPARE(record.sites().keys(), QStringList{QStringLiteral("b.example")});
    }

    // Whether the list here is the one synced: what spares a sync its whole read.
    void tellsWhetherTheListIsTheOneSynced_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("same");
        QTest::newRow("same, in another order")
            << QStringList{"c.example", "a.example", "b.example"} << true;
        QTest::newRow("one missing") << QStringList{"a.example", "b.example"} << false;
        QTest::newRow("one more") << QStringList{"a.example", "b.example", "c.example", "d.example"}
                                  << false;
        QTest::newRow("one other") << QStringList{"a.example", "b.example", "d.example"} << false;
        // Three entries for three sites, each of them in the record: comparing the counts and
        // looking up each entry would accept this list. Repeats have to be told apart from
        // distinct sites.
        QTest::newRow("one twice, one missing")
            << QStringList{"a.example", "b.example", "a.example"} << false;
        // Sites are compared with their case, so a list has to come in the spelling the record
        // holds.
        QTest::newRow("upper case") << QStringList{"A.example", "b.example", "c.example"} << false;
    }
    void tellsWhetherTheListIsTheOneSynced()
    {
        QFETCH(QStringList, listed);
        SyncedSiteRecord record;
        record.setSites({{QStringLiteral("a.example"), QStringLiteral("t1")},
                         {QStringLiteral("b.example"), QString()},
                         {QStringLiteral("c.example"), QStringLiteral("t3")}});
        QTEST(record.holdsExactly(listed), "same");
        // An empty list matches an empty record; there is no special case that makes "nothing
        // synced yet" differ from it.
        QVERIFY(SyncedSiteRecord().holdsExactly({}));
        QVERIFY(!SyncedSiteRecord().holdsExactly({QStringLiteral("a.example")}));
    }
};

QTEST_GUILESS_MAIN(TestSyncedSiteRecord)
#include "tst_syncedsiterecord.moc"
