// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "storage/KeychainSecretStore.h"
#include "storage/SecretServiceReader.h"

#include <QCoroSignal>
#include <QTest>
#include <QUuid>
#include <qt6keychain/keychain.h>

using namespace std::chrono_literals;
using Status = SecretStore::Result::Status;

// The direct read against the real keyring (gnome-keyring-daemon, as scripts/test.sh
// starts it), of entries QtKeychain wrote through libsecret.
class TestSecretServiceReader : public QObject
{
    Q_OBJECT

private:
    const QString m_service =
        QStringLiteral("tarnwick-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QStringList m_written;

    std::optional<SecretStore::Result> readDirectly(const QString &service, const QString &key)
    {
        SecretServiceReader reader;
        return QCoro::waitFor(reader.read(service, key, 5s));
    }

    void write(const QString &service, const QString &key, const QString &value)
    {
        KeychainSecretStore store(service);
        QCOMPARE(QCoro::waitFor(store.write(key, value)).status, Status::Ok);
        m_written << service + QLatin1Char('\n') + key;
    }

private Q_SLOTS:
    void cleanupTestCase()
    {
        for (const QString &entry : std::as_const(m_written)) {
            KeychainSecretStore store(entry.section(QLatin1Char('\n'), 0, 0));
            QCoro::waitFor(store.remove(entry.section(QLatin1Char('\n'), 1)));
        }
    }

    // What the store wrote comes back byte for byte, as QtKeychain reads it too.
    void readsWhatQtKeychainWrote_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("ascii") << QStringLiteral("refresh-token-1");
        QTest::newRow("utf-8 and json")
            << QStringLiteral("{\"user\":\"J\u00f6rg \u2713\",\"token\":\"a=b&c\"}");
        QTest::newRow("long") << QString(8000, QLatin1Char('x'));
    }
    void readsWhatQtKeychainWrote()
    {
        QFETCH(QString, value);
        const QString key = QString::fromLatin1(QTest::currentDataTag());
        write(m_service, key, value);
        const std::optional<SecretStore::Result> direct = readDirectly(m_service, key);
        QVERIFY(direct);
        QCOMPARE(direct->status, Status::Ok);
        QCOMPARE(direct->value, std::optional<QString>(value));
        KeychainSecretStore store(m_service);
        QCOMPARE(QCoro::waitFor(store.read(key)).value, std::optional<QString>(value));
    }

    // Not found, another service's entry of the same key, and an entry QtKeychain keeps
    // as base64: each is left to QtKeychain (none), which knows what to make of it.
    void leavesTheRestToQtKeychain()
    {
        write(m_service + QStringLiteral("-other"), QStringLiteral("shared"), QStringLiteral("v"));
        QVERIFY(!readDirectly(m_service, QStringLiteral("shared")));
        QVERIFY(!readDirectly(m_service, QStringLiteral("never-written")));

        QKeychain::WritePasswordJob binary(m_service);
        binary.setAutoDelete(false);
        binary.setKey(QStringLiteral("binary"));
        binary.setBinaryData(QByteArray("\x00\x01\xff", 3));
        binary.start();
        QCoro::waitFor(qCoro(&binary, &QKeychain::Job::finished));
        QCOMPARE(binary.error(), QKeychain::NoError);
        m_written << m_service + QStringLiteral("\nbinary");
        QVERIFY(!readDirectly(m_service, QStringLiteral("binary")));
    }
};

QTEST_GUILESS_MAIN(TestSecretServiceReader)
#include "tst_secretservicereader.moc"
