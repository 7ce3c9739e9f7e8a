// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EmulatorSupport.h"
#include "FaultRelay.h"
#include "InMemorySecretStore.h"
#include "ScriptedHttpServer.h"
#include "StandInPrograms.h"
#include "TcpRelay.h"
#include "accounts/FirebaseAccountService.h"
#include "blocking/BlockList.h"
#include "blocking/HostsHelperBlocker.h"
#include "blocking/HostsRunQueue.h"
#include "blocking/SiteListSync.h"
#include "cloud/FirestoreClient.h"
#include "cloud/FirestoreValue.h"
#include "cloud/RestCall.h"
#include "storage/JsonPreferencesStore.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <utility>

namespace {

using Outcome = SiteListSync::Outcome;

const QString realHelper = QStringLiteral(TARNWICK_HOSTS_HELPER);
const QByteArray baseHosts = "127.0.0.1 localhost\n";

QString password()
{
    return QStringLiteral("secret1");
}

// Both hosts lines of each site, in order, as the helper appends them.
QByteArray hostsWith(const QStringList &sites)
{
    QByteArray lines = baseHosts;
    for (const QString &site : sites)
        lines += "0.0.0.0 " + site.toUtf8() + "\n0.0.0.0 www." + site.toUtf8() + "\n";
    return lines;
}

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

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QString sitePath(const QString &uid, const QString &site)
{
    return QStringLiteral("Users/%1/BlockedWebsites/%2").arg(uid, site);
}

// Counts the list and commit requests that leave, and lets a test act just before the
// next commit goes out, as another computer could between this one's read and its write.
class WatchedNetwork : public QNetworkAccessManager
{
public:
    int listRequests = 0;
    // The page size each list request asked for.
    QStringList pageSizes;
    int commits = 0;
    std::function<void()> beforeNextCommit;
    // Commits go here instead when set (a server that refuses them).
    QUrl commitsTo;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *body) override
    {
        const QByteArray verb =
            request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
        const QString path = request.url().path();
        if (verb == "POST" && path.endsWith(QLatin1String(":runQuery")) && body) {
            ++listRequests;
            const QJsonObject query = QJsonDocument::fromJson(body->peek(body->size()))
                                          .object()
                                          .value(QStringLiteral("structuredQuery"))
                                          .toObject();
            pageSizes.append(QString::number(query.value(QStringLiteral("limit")).toInt()));
        }
        if (verb == "POST" && path.endsWith(QLatin1String(":commit"))) {
            ++commits;
            if (beforeNextCommit)
                std::exchange(beforeNextCommit, {})();
            if (!commitsTo.isEmpty()) {
                QNetworkRequest redirected = request;
                redirected.setUrl(commitsTo);
                return QNetworkAccessManager::createRequest(op, redirected, body);
            }
        }
        return QNetworkAccessManager::createRequest(op, request, body);
    }
};

// The cloud as an administrator sees it, past the rules and apart from the code under test.
QNetworkRequest adminRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer owner");
    return request;
}

QJsonObject adminGet(const QString &path)
{
    QNetworkAccessManager network;
    QUrl url = EmulatorSupport::config().firestoreDocumentsUrl();
    url.setPath(url.path() + QLatin1Char('/') + path);
    const RestResponse response = QCoro::waitFor(RestCall::get(&network, adminRequest(url)));
    return response.ok() ? response.json : QJsonObject();
}

// The account's cloud list: the ids of its documents, sorted.
QStringList cloudSites(const QString &uid)
{
    const int pageSize = 100;
    QNetworkAccessManager network;
    QStringList sites;
    QString token;
    do {
        QUrl url = EmulatorSupport::config().firestoreDocumentsUrl();
        url.setPath(url.path() + QStringLiteral("/Users/%1/BlockedWebsites").arg(uid));
        QString query = QStringLiteral("pageSize=%1").arg(pageSize);
        if (!token.isEmpty())
            query +=
                QStringLiteral("&pageToken=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
        url.setQuery(query, QUrl::StrictMode);
        const RestResponse page = QCoro::waitFor(RestCall::get(&network, adminRequest(url)));
        if (!page.ok())
            return {QStringLiteral("<unreadable>")};
        for (const QJsonValue &document : page.json.value(QLatin1String("documents")).toArray())
            sites.append(document.toObject()
                             .value(QLatin1String("name"))
                             .toString()
                             .section(QLatin1Char('/'), -1));
        token = page.json.value(QLatin1String("nextPageToken")).toString();
    } while (!token.isEmpty());
    return sorted(sites);
}

// A document written by other software (or another computer long ago), an hour old.
bool putCloudSite(const QString &uid, const QString &site)
{
    QString error;
    const bool ok = EmulatorSupport::putDocument(
        sitePath(uid, site),
        {{QStringLiteral("addedAt"),
          FirestoreValue::timestamp(QDateTime::currentDateTimeUtc().addSecs(-3600))}},
        &error);
    if (!ok)
        qWarning("%s", qPrintable(error));
    return ok;
}

// One computer: its preferences file, its hosts file written by the real helper (through a
// consenting prompt that counts how often it was asked), and the sync between them and the
// account. stop() and start() are a restart over the same files.
class Machine
{
public:
    bool inHostsFile = true;
    bool goalsCompleteToday = true;
    WatchedNetwork network;
    std::unique_ptr<FirestoreClient> client;
    std::unique_ptr<JsonPreferencesStore> preferences;
    std::unique_ptr<HostsHelperBlocker> blocker;
    std::unique_ptr<HostsRunQueue> queue;
    std::unique_ptr<BlockList> list;
    std::unique_ptr<QAbstractItemModelTester> listTester;
    std::unique_ptr<SiteListSync> sync;

    Machine(const QString &dir, AccountService *accounts, QUrl documentsUrl)
        : m_dir(dir), m_accounts(accounts), m_documentsUrl(std::move(documentsUrl))
    {
        QDir().mkpath(m_dir.path());
        writeAll(hostsPath(), baseHosts);
        m_elevation = StandInPrograms::write(m_dir.filePath(QStringLiteral("elevate-counted")),
                                             "echo asked >>'" + elevationsPath().toUtf8() +
                                                 "'\nexec \"$@\"\n");
        start();
    }
    ~Machine()
    {
        settle();
        stop();
    }

    void start()
    {
        preferences = std::make_unique<JsonPreferencesStore>(preferencesPath());
        HostsHelperBlocker::Setup setup;
        setup.hostsPath = hostsPath();
        setup.elevationProgram = m_elevation;
        setup.installedHelper = m_dir.filePath(QStringLiteral("nowhere/tarnwick-hosts-helper"));
        setup.installedPolicy = m_dir.filePath(QStringLiteral("nowhere/policy"));
        setup.buildTreeHelper = realHelper;
        blocker = std::make_unique<HostsHelperBlocker>(setup);
        queue = std::make_unique<HostsRunQueue>(blocker.get());
        list = std::make_unique<BlockList>(preferences.get(), queue.get());
        listTester = std::make_unique<QAbstractItemModelTester>(
            list.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        client = std::make_unique<FirestoreClient>(m_accounts, m_documentsUrl, &network);
        sync =
            std::make_unique<SiteListSync>(m_accounts, client.get(), list.get(), preferences.get());
        sync->setListInHostsFile([this] { return inHostsFile; });
        sync->setMayUnblock([this] { return goalsCompleteToday; });
    }
    void stop()
    {
        sync.reset();
        listTester.reset();
        list.reset();
        queue.reset();
        blocker.reset();
        client.reset();
        preferences.reset();
    }

    QString preferencesPath() const { return m_dir.filePath(QStringLiteral("preferences.json")); }
    QString hostsPath() const { return m_dir.filePath(QStringLiteral("hosts")); }
    QString elevationsPath() const { return m_dir.filePath(QStringLiteral("elevations")); }
    QByteArray hosts() const { return readAll(hostsPath()); }
    int elevations() const { return int(readAll(elevationsPath()).count('\n')); }
    QStringList sites() const { return sorted(list->sites()); }
    bool waiting(const QString &site) const
    {
        const int row = int(list->sites().indexOf(site));
        return row >= 0 && list->data(list->index(row), BlockList::WaitingRole).toBool();
    }

    // Until the sync that an edit set off has ended.
    bool settle() const
    {
        return !sync || QTest::qWaitFor([this] { return !sync->running(); }, 60000);
    }
    // A user's add or unblock on this computer, with the sync it sets off.
    bool add(const QString &site) { return QCoro::waitFor(list->addSite(site, true)) && settle(); }
    bool unblock(const QString &site)
    {
        return QCoro::waitFor(list->unblockSite(site)) && settle();
    }
    Outcome syncNow(bool writeAddedNow = true)
    {
        settle();
        return QCoro::waitFor(sync->sync(writeAddedNow));
    }
    // A list stored before this start, written by no add (so not in the hosts file).
    void restartWith(const QStringList &stored)
    {
        settle();
        stop();
        JsonPreferencesStore(preferencesPath()).setObject(stored, BlockList::storageKey());
        start();
    }

private:
    QDir m_dir;
    AccountService *m_accounts;
    QUrl m_documentsUrl;
    QString m_elevation;
};

QString describe(const Outcome &outcome)
{
    return QStringLiteral("error=[%1] added=[%2] removed=[%3] uploaded=[%4] deleted=[%5] "
                          "asking=%6 pages=%7")
        .arg(outcome.error, outcome.addedHere.join(u','), outcome.removedHere.join(u','),
             outcome.uploaded.size() > 10 ? QString::number(outcome.uploaded.size())
                                          : outcome.uploaded.join(u','),
             outcome.deletedThere.join(u','))
        .arg(outcome.asking)
        .arg(outcome.pages);
}

bool changedNothing(const Outcome &outcome)
{
    return outcome.error.isEmpty() && outcome.addedHere.isEmpty() &&
           outcome.removedHere.isEmpty() && outcome.uploaded.isEmpty() &&
           outcome.deletedThere.isEmpty() && !outcome.asking;
}

} // namespace

// Two computers following one account's cloud list, against the Auth and Firestore
// emulators with the project's rules, each over a sandbox hosts file that the real helper
// edits. Every computer reaches Firestore through one relay that a test can cut.
class TestSiteListSync : public QObject
{
    Q_OBJECT

private:
    QNetworkAccessManager m_network;
    InMemorySecretStore m_secrets;
    std::unique_ptr<FirebaseAccountService> m_accounts;
    std::unique_ptr<TcpRelay> m_relay;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_uid;
    QString m_email;
    std::unique_ptr<Machine> m_a;
    std::unique_ptr<Machine> m_b;

    QUrl documentsUrl() const
    {
        CloudConfig config = EmulatorSupport::config();
        config.firestoreEndpoint = QUrl(m_relay->origin() + QStringLiteral("/v1"));
        return config.firestoreDocumentsUrl();
    }
    std::unique_ptr<Machine> machine(const QString &name)
    {
        return std::make_unique<Machine>(m_dir->filePath(name), m_accounts.get(), documentsUrl());
    }
    // A new account, signed in on both computers; its address, for signing in again.
    QString signUp(const QString &prefix, QString *uid)
    {
        const QString email = EmulatorSupport::uniqueEmail(prefix);
        const MaybeError error = QCoro::waitFor(m_accounts->createAccount(email, password()));
        if (error) {
            qWarning("sign-up failed: %s", qPrintable(error->localizedDescription));
            return {};
        }
        *uid = m_accounts->currentAccount()->accountId;
        return email;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        TARNWICK_REQUIRE_EMULATORS();
        QVERIFY2(QFileInfo(realHelper).isExecutable(), qPrintable(realHelper));
        m_accounts = std::make_unique<FirebaseAccountService>(&m_network, &m_secrets,
                                                              EmulatorSupport::config());
        m_accounts->startCloudServices();
        const QStringList host = EmulatorSupport::config().firestoreEmulatorHost.split(u':');
        m_relay = std::make_unique<TcpRelay>(QHostAddress(host.value(0)), host.value(1).toUShort());
    }

    void init()
    {
        m_relay->setConnected(true);
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_email = signUp(QStringLiteral("sites"), &m_uid);
        QVERIFY(!m_email.isEmpty());
        m_a = machine(QStringLiteral("a"));
        m_b = machine(QStringLiteral("b"));
    }

    void cleanup()
    {
        m_relay->setConnected(true);
        m_a.reset();
        m_b.reset();
        m_dir.reset();
    }

    // A computer's first sync joins both lists: its own sites go up, stamped with the
    // server's time, and the account's come down, written at once or left for the next
    // block of the list. A second sync finds nothing to do.
    void firstSyncJoinsBothLists_data()
    {
        QTest::addColumn<QStringList>("here");
        QTest::addColumn<QStringList>("cloud");
        QTest::addColumn<bool>("writeAddedNow");
        QTest::addColumn<QStringList>("uploaded");
        QTest::addColumn<QStringList>("added");
        const QString a = QStringLiteral("a.example");
        const QString b = QStringLiteral("b.example");
        const QString c = QStringLiteral("c.example");
        QTest::newRow("only here")
            << QStringList{a, b} << QStringList{} << true << QStringList{a, b} << QStringList{};
        QTest::newRow("only in the cloud, written now")
            << QStringList{} << QStringList{b, c} << true << QStringList{} << QStringList{b, c};
        QTest::newRow("only in the cloud, for the next block")
            << QStringList{} << QStringList{b, c} << false << QStringList{} << QStringList{b, c};
        QTest::newRow("on both, some on each")
            << QStringList{a, b} << QStringList{b, c} << true << QStringList{a} << QStringList{c};
    }
    void firstSyncJoinsBothLists()
    {
        QFETCH(QStringList, here);
        QFETCH(QStringList, cloud);
        QFETCH(bool, writeAddedNow);
        QFETCH(QStringList, uploaded);
        QFETCH(QStringList, added);
        for (const QString &site : cloud)
            QVERIFY(putCloudSite(m_uid, site));
        m_a->restartWith(here);

        // Whole milliseconds, as the service's timestamps read back.
        const QDateTime started = QDateTime::currentDateTimeUtc().addMSecs(-1);
        const Outcome first = m_a->syncNow(writeAddedNow);
        QVERIFY2(first.error.isEmpty(), qPrintable(describe(first)));
        // Every site only here goes up; a site on both may be stamped again, one only in the
        // cloud is not written.
        for (const QString &site : uploaded)
            QVERIFY2(first.uploaded.contains(site), qPrintable(describe(first)));
        for (const QString &site : std::as_const(first.uploaded))
            QVERIFY2(here.contains(site), qPrintable(describe(first)));
        QCOMPARE(sorted(first.addedHere), added);
        QVERIFY(first.removedHere.isEmpty() && first.deletedThere.isEmpty());
        QStringList both = here;
        for (const QString &site : cloud)
            if (!both.contains(site))
                both.append(site);
        QCOMPARE(m_a->sites(), sorted(both));
        QCOMPARE(cloudSites(m_uid), sorted(both));
        // Stamped at the write: not before the sync began, not after the server stored it.
        for (const QString &site : uploaded) {
            const QJsonObject document = adminGet(sitePath(m_uid, site));
            const QDateTime addedAt = FirestoreValue::toTimestamp(
                FirestoreValue::fieldsOf(document), QStringLiteral("addedAt"));
            const QDateTime stored = QDateTime::fromString(
                document.value(QLatin1String("updateTime")).toString(), Qt::ISODateWithMs);
            QVERIFY2(addedAt.isValid() && stored.isValid(), qPrintable(site));
            QVERIFY2(addedAt >= started && addedAt <= stored,
                     qPrintable(addedAt.toString(Qt::ISODateWithMs)));
        }
        QCOMPARE(m_a->hosts(), writeAddedNow ? hostsWith(added) : baseHosts);
        for (const QString &site : added)
            QCOMPARE(m_a->waiting(site), !writeAddedNow);

        // Its own uploads counted the list's version up: read once more. Without any, the
        // version is the one read, and no page is read at all.
        const Outcome second = m_a->syncNow(writeAddedNow);
        QVERIFY2(changedNothing(second), qPrintable(describe(second)));
        QCOMPARE(second.pages, first.uploaded.isEmpty() ? 0 : 1);
        QCOMPARE(second.unchanged, first.uploaded.isEmpty());
        QCOMPARE(m_a->sites(), sorted(both));
        QCOMPARE(cloudSites(m_uid), sorted(both));
    }

    // What one computer adds, the other lists at its next sync; what one unblocks goes from
    // the other's list and hosts file. A list unblocked for the day has no lines to remove,
    // so nothing asks for the administrator there.
    void editsOnOneComputerReachTheOther_data()
    {
        QTest::addColumn<bool>("bInHostsFile");
        QTest::newRow("other list in its hosts file") << true;
        QTest::newRow("other list unblocked for the day") << false;
    }
    void editsOnOneComputerReachTheOther()
    {
        QFETCH(bool, bInHostsFile);
        const QString site = QStringLiteral("news.example");
        QVERIFY(m_b->syncNow().error.isEmpty());
        m_b->inHostsFile = bInHostsFile;

        QVERIFY(m_a->add(site));
        QCOMPARE(cloudSites(m_uid), QStringList{site});
        const Outcome added = m_b->syncNow();
        QVERIFY2(added.error.isEmpty(), qPrintable(describe(added)));
        QCOMPARE(added.addedHere, QStringList{site});
        QCOMPARE(m_b->sites(), QStringList{site});
        QCOMPARE(m_b->waiting(site), !bInHostsFile);
        QCOMPARE(m_b->hosts(), bInHostsFile ? hostsWith({site}) : baseHosts);

        QVERIFY(m_a->unblock(site));
        QCOMPARE(m_a->hosts(), baseHosts);
        QCOMPARE(cloudSites(m_uid), QStringList{});
        const Outcome removed = m_b->syncNow();
        QVERIFY2(removed.error.isEmpty(), qPrintable(describe(removed)));
        QCOMPARE(removed.removedHere, QStringList{site});
        QCOMPARE(m_b->sites(), QStringList{});
        QCOMPARE(m_b->hosts(), baseHosts);
        QCOMPARE(m_b->elevations(), bInHostsFile ? 2 : 0);
        QCOMPARE(JsonPreferencesStore(m_b->preferencesPath()).object(BlockList::storageKey()),
                 QVariant(QVariantList{}));
    }

    // A site added on one computer and unblocked on another before either synced ends
    // listed on both and in the cloud, whichever computer syncs first: also when the adding
    // computer had listed it before, and unblocked and added it again meanwhile.
    void addAndRemoveAtOnceEndBlocked_data()
    {
        QTest::addColumn<bool>("aHadIt");
        QTest::addColumn<bool>("addSyncsFirst");
        QTest::newRow("new on A, the add syncs first") << false << true;
        QTest::newRow("new on A, the removal syncs first") << false << false;
        QTest::newRow("added again on A, the add syncs first") << true << true;
        QTest::newRow("added again on A, the removal syncs first") << true << false;
    }
    void addAndRemoveAtOnceEndBlocked()
    {
        QFETCH(bool, aHadIt);
        QFETCH(bool, addSyncsFirst);
        const QString site = QStringLiteral("video.example");
        // A follows the account, from before B added the site or from after.
        if (!aHadIt)
            QVERIFY(m_a->syncNow().error.isEmpty());
        QVERIFY(m_b->add(site));
        QCOMPARE(cloudSites(m_uid), QStringList{site});
        if (aHadIt)
            QCOMPARE(m_a->syncNow().addedHere, QStringList{site});

        m_relay->setConnected(false);
        if (aHadIt)
            QVERIFY(m_a->unblock(site));
        QVERIFY(m_a->add(site));
        QVERIFY(m_b->unblock(site));
        QVERIFY(!m_a->sync->errorText().isEmpty());
        QVERIFY(!m_b->sync->errorText().isEmpty());
        m_relay->setConnected(true);

        Machine &first = addSyncsFirst ? *m_a : *m_b;
        Machine &second = addSyncsFirst ? *m_b : *m_a;
        for (int round = 0; round < 2; ++round) {
            for (Machine *computer : {&first, &second}) {
                const Outcome outcome = computer->syncNow();
                QVERIFY2(outcome.error.isEmpty(), qPrintable(describe(outcome)));
            }
        }
        QCOMPARE(cloudSites(m_uid), QStringList{site});
        QCOMPARE(m_a->sites(), QStringList{site});
        QCOMPARE(m_b->sites(), QStringList{site});
        QCOMPARE(m_a->hosts(), hostsWith({site}));
        QCOMPARE(m_b->hosts(), hostsWith({site}));
    }

    // Both computers unblock the same site; one deletes the document between the other's
    // read and its own delete. Nobody added it, so it stays gone everywhere.
    void removalsOnBothComputersEndRemoved()
    {
        const QString site = QStringLiteral("games.example");
        QVERIFY(m_a->add(site));
        QVERIFY(m_b->syncNow().addedHere == QStringList{site});
        m_relay->setConnected(false);
        QVERIFY(m_a->unblock(site));
        QVERIFY(m_b->unblock(site));
        m_relay->setConnected(true);

        Outcome aDeleted;
        m_b->network.beforeNextCommit = [&] { aDeleted = m_a->syncNow(); };
        const Outcome bOutcome = m_b->syncNow();
        QCOMPARE(aDeleted.deletedThere, QStringList{site});
        QVERIFY2(bOutcome.addedHere.isEmpty(), qPrintable(describe(bOutcome)));
        for (Machine *computer : {m_a.get(), m_b.get(), m_a.get()})
            QVERIFY(computer->syncNow().error.isEmpty());
        QCOMPARE(cloudSites(m_uid), QStringList{});
        QCOMPARE(m_a->sites(), QStringList{});
        QCOMPARE(m_b->sites(), QStringList{});
        QCOMPARE(m_b->hosts(), baseHosts);
    }

    // Earlier versions kept the synced record as JSON text: after an update it still tells a
    // site removed elsewhere from one added here (read as none, the removed site would go up
    // again), and the next sync stores it as an object.
    void aRecordStoredAsTextByAnEarlierVersionStillCounts()
    {
        const QString games = QStringLiteral("games.example");
        const QString news = QStringLiteral("news.example");
        QVERIFY(m_a->add(games));
        QVERIFY(m_a->add(news));
        QVERIFY(m_a->syncNow().error.isEmpty());
        m_a->settle();
        m_a->stop();
        {
            JsonPreferencesStore preferences(m_a->preferencesPath());
            const QJsonValue record = preferences.json(SiteListSync::syncedKey());
            QVERIFY(record.isObject());
            QVERIFY(record.toObject().value(QStringLiteral("sites")).toObject().contains(news));
            QVERIFY(preferences.setObject(
                QString::fromUtf8(QJsonDocument(record.toObject()).toJson(QJsonDocument::Compact)),
                SiteListSync::syncedKey()));
        }
        m_a->start();
        QCOMPARE(sorted(m_b->syncNow().addedHere), sorted({games, news}));
        QVERIFY(m_b->unblock(news));
        QCOMPARE(cloudSites(m_uid), QStringList{games});

        const Outcome outcome = m_a->syncNow();

        QVERIFY2(outcome.error.isEmpty() && outcome.uploaded.isEmpty() &&
                     outcome.removedHere == QStringList{news},
                 qPrintable(describe(outcome)));
        QCOMPARE(cloudSites(m_uid), QStringList{games});
        QCOMPARE(m_a->sites(), QStringList{games});
        QCOMPARE(m_a->hosts(), hostsWith({games}));
        QVERIFY(JsonPreferencesStore(m_a->preferencesPath())
                    .json(SiteListSync::syncedKey())
                    .isObject());
    }

    // An edit made without a connection is kept in the preferences and reaches the cloud at
    // a sync after the program started again, and the other computer from there.
    void anOfflineEditReachesTheCloudAfterARestart_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::newRow("add") << true;
        QTest::newRow("unblock") << false;
    }
    void anOfflineEditReachesTheCloudAfterARestart()
    {
        QFETCH(bool, adding);
        const QString kept = QStringLiteral("kept.example");
        const QString edited = QStringLiteral("edited.example");
        QVERIFY(m_a->add(kept));
        if (!adding)
            QVERIFY(m_a->add(edited));
        QVERIFY(m_b->syncNow().error.isEmpty());

        m_relay->setConnected(false);
        QVERIFY(adding ? m_a->add(edited) : m_a->unblock(edited));
        QVERIFY(!m_a->sync->errorText().isEmpty());
        const QStringList before = adding ? QStringList{kept} : sorted({kept, edited});
        QCOMPARE(cloudSites(m_uid), before);

        m_a->stop();
        m_relay->setConnected(true);
        m_a->start();
        const Outcome restarted = m_a->syncNow();
        QVERIFY2(restarted.error.isEmpty(), qPrintable(describe(restarted)));
        QCOMPARE(restarted.uploaded, adding ? QStringList{edited} : QStringList{});
        QCOMPARE(restarted.deletedThere, adding ? QStringList{} : QStringList{edited});
        const QStringList after = adding ? sorted({kept, edited}) : QStringList{kept};
        QCOMPARE(cloudSites(m_uid), after);
        QCOMPARE(m_a->sites(), after);

        const Outcome other = m_b->syncNow();
        QVERIFY2(other.error.isEmpty(), qPrintable(describe(other)));
        QCOMPARE(m_b->sites(), after);
        QCOMPARE(m_b->hosts(), adding ? hostsWith({kept, edited}) : hostsWith({kept}));
    }

    // Another account signing in on a computer with the first one's sites gets none of them
    // before someone says so: kept, they go up to it; not kept, its own list replaces them.
    // The first account's list is left alone either way.
    void anotherAccountIsAskedBeforeItGetsTheSites_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("kept") << true;
        QTest::newRow("not kept") << false;
    }
    void anotherAccountIsAskedBeforeItGetsTheSites()
    {
        QFETCH(bool, keep);
        const QString mine = QStringLiteral("mine.example");
        const QString shared = QStringLiteral("shared.example");
        const QString theirs = QStringLiteral("theirs.example");
        QVERIFY(m_a->add(mine));
        QVERIFY(m_a->add(shared));
        const QStringList firstList = sorted({mine, shared});
        QCOMPARE(cloudSites(m_uid), firstList);

        QString second;
        QVERIFY(!signUp(QStringLiteral("second"), &second).isEmpty());
        QVERIFY(putCloudSite(second, shared));
        QVERIFY(putCloudSite(second, theirs));
        const Outcome asked = m_a->syncNow();
        QVERIFY2(asked.asking, qPrintable(describe(asked)));
        QVERIFY(asked.uploaded.isEmpty() && asked.addedHere.isEmpty());
        QVERIFY(m_a->sync->askToKeep());
        QCOMPARE(m_a->sync->sitesToKeep(), 2);
        QCOMPARE(cloudSites(second), sorted({shared, theirs}));
        QCOMPARE(m_a->sites(), firstList);
        // An edit meanwhile does not answer the question either.
        const QString meanwhile = QStringLiteral("meanwhile.example");
        QVERIFY(m_a->add(meanwhile));
        QCOMPARE(cloudSites(second), sorted({shared, theirs}));

        m_a->sync->keepSitesForThisAccount(keep);
        QVERIFY(m_a->settle());
        QVERIFY(!m_a->sync->askToKeep());
        QCOMPARE(m_a->sync->errorText(), QString());
        const QStringList expected =
            keep ? sorted({mine, shared, theirs, meanwhile}) : sorted({shared, theirs});
        QCOMPARE(m_a->sites(), expected);
        QCOMPARE(cloudSites(second), expected);
        QCOMPARE(cloudSites(m_uid), firstList);
        const QStringList lines =
            keep ? QStringList{mine, shared, meanwhile, theirs} : QStringList{shared, theirs};
        QCOMPARE(m_a->hosts(), hostsWith(lines));
        QVERIFY(changedNothing(m_a->syncNow()));
    }

    // The question is about one account: signed in to the first one again, it is gone.
    void theQuestionGoesWithTheAccountItWasFor()
    {
        QVERIFY(m_a->add(QStringLiteral("mine.example")));
        QString second;
        QVERIFY(!signUp(QStringLiteral("second"), &second).isEmpty());
        QVERIFY(m_a->syncNow().asking);
        QVERIFY(m_a->sync->askToKeep());

        QVERIFY(!QCoro::waitFor(m_accounts->signInWithPassword(m_email, password())));
        const Outcome back = m_a->syncNow();
        QVERIFY2(!back.asking && back.error.isEmpty(), qPrintable(describe(back)));
        QVERIFY(!m_a->sync->askToKeep());
        QCOMPARE(m_a->sync->sitesToKeep(), 0);
    }

    // A document whose id is not a site name as this program writes it is nobody's site:
    // not listed, not blocked, and not deleted either.
    void documentsThatAreNoSiteNamesAreLeftAlone_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("words") << QStringLiteral("not a site");
        QTest::newRow("address") << QStringLiteral("192.0.2.1");
        QTest::newRow("no dot") << QStringLiteral("intranet");
        QTest::newRow("localhost") << QStringLiteral("localhost.example");
        QTest::newRow("port") << QStringLiteral("example.com:8080");
    }
    void documentsThatAreNoSiteNamesAreLeftAlone()
    {
        QFETCH(QString, id);
        const QString good = QStringLiteral("good.example");
        QVERIFY(putCloudSite(m_uid, id));
        QVERIFY(putCloudSite(m_uid, good));
        for (int round = 0; round < 2; ++round) {
            const Outcome outcome = m_a->syncNow();
            QVERIFY2(outcome.error.isEmpty(), qPrintable(describe(outcome)));
            QCOMPARE(outcome.addedHere, round == 0 ? QStringList{good} : QStringList{});
        }
        QCOMPARE(m_a->sites(), QStringList{good});
        QCOMPARE(m_a->hosts(), hostsWith({good}));
        QCOMPARE(cloudSites(m_uid), sorted({good, id}));
    }

    // A site removed on one computer while today's goals are not complete stays listed and
    // blocked on the other, says so, and goes once the goals are complete there.
    void aRemovalElsewhereWaitsForTodaysGoals()
    {
        const QString site = QStringLiteral("forum.example");
        QVERIFY(m_a->add(site));
        QCOMPARE(m_b->syncNow().addedHere, QStringList{site});
        QVERIFY(m_a->unblock(site));
        QCOMPARE(cloudSites(m_uid), QStringList{});

        m_b->goalsCompleteToday = false;
        for (int round = 0; round < 2; ++round) {
            const Outcome waiting = m_b->syncNow();
            QVERIFY2(waiting.error.isEmpty(), qPrintable(describe(waiting)));
            QCOMPARE(waiting.waitingForGoals, QStringList{site});
            QVERIFY(waiting.removedHere.isEmpty());
            QCOMPARE(m_b->sites(), QStringList{site});
            QCOMPARE(m_b->hosts(), hostsWith({site}));
            QVERIFY(m_b->list->data(m_b->list->index(0), BlockList::RemovalWaitingRole).toBool());
        }
        // Nor does it come back to the account from here.
        QCOMPARE(cloudSites(m_uid), QStringList{});

        m_b->goalsCompleteToday = true;
        const Outcome removed = m_b->syncNow();
        QCOMPARE(removed.removedHere, QStringList{site});
        QCOMPARE(m_b->sites(), QStringList{});
        QCOMPARE(m_b->hosts(), baseHosts);
    }

    // "Don't keep" another account's sites is a removal like any other: while today's goals
    // are not complete they stay listed and blocked.
    void notKeepingAnotherAccountsSitesWaitsForTodaysGoals()
    {
        const QString mine = QStringLiteral("mine.example");
        QVERIFY(m_a->add(mine));
        QString second;
        QVERIFY(!signUp(QStringLiteral("second"), &second).isEmpty());
        QVERIFY(m_a->syncNow().asking);
        m_a->goalsCompleteToday = false;

        m_a->sync->keepSitesForThisAccount(false);
        QVERIFY(m_a->settle());

        QCOMPARE(m_a->sites(), QStringList{mine});
        QCOMPARE(m_a->hosts(), hostsWith({mine}));
        QCOMPARE(cloudSites(second), QStringList{});
        QCOMPARE(m_a->syncNow().waitingForGoals, QStringList{mine});
    }

    // Documents other software named in another form of a site count as that site, as if
    // typed; deleting the site here deletes the document as it is named.
    void cloudSitesInAnotherFormAreNormalised_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("site");
        QTest::newRow("upper case")
            << QStringLiteral("Caps.Example") << QStringLiteral("caps.example");
        QTest::newRow("trailing dot")
            << QStringLiteral("dot.example.") << QStringLiteral("dot.example");
        QTest::newRow("unicode") << QStringLiteral("bücher.example")
                                 << QStringLiteral("xn--bcher-kva.example");
        QTest::newRow("www. form")
            << QStringLiteral("www.wrapped.example") << QStringLiteral("wrapped.example");
    }
    void cloudSitesInAnotherFormAreNormalised()
    {
        QFETCH(QString, id);
        QFETCH(QString, site);
        QVERIFY(putCloudSite(m_uid, id));

        const Outcome outcome = m_a->syncNow();

        QVERIFY2(outcome.error.isEmpty(), qPrintable(describe(outcome)));
        QCOMPARE(outcome.addedHere, QStringList{site});
        QCOMPARE(m_a->hosts(), hostsWith({site}));
        QVERIFY(m_a->unblock(site));
        QVERIFY(m_a->syncNow().error.isEmpty());
        QCOMPARE(cloudSites(m_uid), QStringList{});
    }

    // A server that refuses every delete's precondition ends the sync with a line, after a
    // few rounds, instead of asking again for ever.
    void aDeleteRefusedForEverEndsTheSync()
    {
        const QString site = QStringLiteral("loop.example");
        QVERIFY(m_a->add(site));
        QCOMPARE(cloudSites(m_uid), QStringList{site});
        m_relay->setConnected(false);
        QVERIFY(m_a->unblock(site));
        m_relay->setConnected(true);
        const QByteArray refusal = QByteArrayLiteral(
            R"({"error":{"code":400,"status":"FAILED_PRECONDITION","message":"changed"}})");
        ScriptedHttpServer server(
            QList<ScriptedHttpServer::Answer>(20, ScriptedHttpServer::Answer{400, refusal}));
        m_a->network.commitsTo = server.documentsUrl().toString() + QStringLiteral(":commit");

        const Outcome outcome = m_a->syncNow();

        m_a->network.commitsTo.clear();
        QVERIFY2(!outcome.error.isEmpty(), qPrintable(describe(outcome)));
        QCOMPARE(int(server.requests.size()), SiteListSync::maxRounds);
        QCOMPARE(m_a->sites(), QStringList{});
    }

    // Uploads go in commits of 300 writes and reads in pages of 300 documents, one request
    // a page: a thousand sites take four commits and four reads. A sync with nothing to do
    // reads the pages and writes nothing.
    void aThousandSitesTakeOneRequestPerPage()
    {
        QStringList sites;
        for (int i = 0; i < 1000; ++i)
            sites.append(QStringLiteral("s%1.example").arg(i, 4, 10, QLatin1Char('0')));
        m_a->restartWith(sites);
        const Outcome up = m_a->syncNow(false);
        QVERIFY2(up.error.isEmpty(), qPrintable(describe(up)));
        QCOMPARE(up.uploaded.size(), 1000);
        QCOMPARE(m_a->network.commits, 4);

        QCOMPARE(cloudSites(m_uid), sites);
        const int served = 4;

        const Outcome down = m_b->syncNow(false);
        QVERIFY2(down.error.isEmpty(), qPrintable(describe(down)));
        QCOMPARE(down.addedHere.size(), 1000);
        QCOMPARE(down.pages, served);
        QCOMPARE(m_b->network.listRequests, served);
        QCOMPARE(m_b->network.pageSizes, QStringList(served, QStringLiteral("300")));
        QCOMPARE(m_b->sites(), sites);

        // Nothing changed since: the list's version says so, and no page is read.
        const Outcome again = m_b->syncNow(false);
        QVERIFY2(changedNothing(again), qPrintable(describe(again)));
        QVERIFY(again.unchanged);
        QCOMPARE(again.pages, 0);
        QCOMPARE(m_b->network.listRequests, served);
        QCOMPARE(m_b->network.commits, 0);

        // One site added elsewhere changes the version: the list is read whole again.
        QVERIFY(m_a->add(QStringLiteral("late.example")));
        const Outcome changed = m_b->syncNow(false);
        QCOMPARE(changed.addedHere, QStringList{QStringLiteral("late.example")});
        QCOMPARE(changed.pages, served);
    }

    // A server that answers every page with the first one, or a second page that replays
    // documents of the first, ends the sync after two requests with a line, and changes
    // nothing: the site removed elsewhere meanwhile stays listed and blocked, and nothing is
    // added, uploaded or deleted.
    void aListThatDoesNotEndChangesNothing_data()
    {
        QTest::addColumn<bool>("overlap");
        QTest::newRow("every page the first one") << false;
        QTest::newRow("a second page that replays the first's documents") << true;
    }
    void aListThatDoesNotEndChangesNothing()
    {
        QFETCH(bool, overlap);
        QStringList sites;
        for (int i = 0; i < 2 * SiteListSync::pageSize; ++i)
            sites.append(QStringLiteral("p%1.example").arg(i, 4, 10, QLatin1Char('0')));
        m_a->restartWith(sites);
        QVERIFY(m_a->syncNow(false).error.isEmpty());
        const QString parent = QStringLiteral("Users/") + m_uid;
        const auto page = [&](const QString &after) {
            return QCoro::waitFor(m_a->client->queryCollection(
                                      parent, QStringLiteral("BlockedWebsites"),
                                      SiteListSync::pageSize, after, {QStringLiteral("addedAt")}))
                .json.value(QLatin1String("results"))
                .toArray();
        };
        const QJsonArray first = page({});
        const QJsonArray second = page(first.last()
                                           .toObject()
                                           .value(QLatin1String("document"))
                                           .toObject()
                                           .value(QLatin1String("name"))
                                           .toString());
        QCOMPARE(first.size() + second.size(), sites.size());

        const QUrl documents = EmulatorSupport::config().firestoreDocumentsUrl();
        FaultRelay relay(QUrl(documents.toString(QUrl::RemovePath)));
        Machine c(m_dir->filePath(QStringLiteral("c")), m_accounts.get(), relay.through(documents));
        QVERIFY(c.syncNow().error.isEmpty());
        QCOMPARE(c.sites(), sites);
        const QString removed = sites.last();
        QVERIFY(m_a->unblock(removed));
        const QByteArray hosts = c.hosts();
        const int elevations = c.elevations();

        FaultRelay::Rule replay;
        replay.pathPart = ":runQuery";
        replay.fault = FaultRelay::Fault::OtherJson;
        QJsonArray body = first;
        if (overlap) {
            FaultRelay::Rule pass;
            pass.pathPart = ":runQuery";
            pass.times = 1;
            relay.addRule(pass);
            body = QJsonArray();
            for (int i = SiteListSync::pageSize / 2; i < SiteListSync::pageSize; ++i)
                body.append(first.at(i));
            for (int i = 0; i < SiteListSync::pageSize / 2; ++i)
                body.append(second.at(i));
        }
        replay.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        // A bound, so that a sync that would page for ever reads the real list after it.
        replay.times = 3 * SiteListSync::maxPages;
        relay.addRule(replay);
        relay.seen.clear();

        const Outcome outcome = c.syncNow();

        QVERIFY2(!outcome.error.isEmpty(), qPrintable(describe(outcome)));
        QCOMPARE(outcome.error, QStringLiteral("The site list could not be synced: The server's "
                                               "answer could not be read."));
        QCOMPARE(outcome.pages, 2);
        QVERIFY(outcome.removedHere.isEmpty() && outcome.addedHere.isEmpty() &&
                outcome.uploaded.isEmpty() && outcome.deletedThere.isEmpty());
        QCOMPARE(c.sites(), sites);
        QCOMPARE(c.hosts(), hosts);
        QCOMPARE(c.elevations(), elevations);
        QCOMPARE(c.network.commits, 0);

        // Once the server answers as it should, the removal follows.
        relay.clearRules();
        const Outcome later = c.syncNow();
        QVERIFY2(later.error.isEmpty(), qPrintable(describe(later)));
        QCOMPARE(later.removedHere, QStringList{removed});
    }

    // An upload whose answer is lost after the server wrote it (the connection cut, or the
    // program stopped past the time limit) is not written a second time: not by the client's
    // next try, nor by the next sync. The document is written once and the version counted
    // once, and the add ends synced.
    void anUploadWhoseAnswerIsLostIsWrittenOnce_data()
    {
        QTest::addColumn<bool>("triedAgain");
        QTest::newRow("the commit tried again at once") << true;
        QTest::newRow("the next sync") << false;
    }
    void anUploadWhoseAnswerIsLostIsWrittenOnce()
    {
        QFETCH(bool, triedAgain);
        const QString site = QStringLiteral("once.example");
        const QUrl documents = EmulatorSupport::config().firestoreDocumentsUrl();
        FaultRelay relay(QUrl(documents.toString(QUrl::RemovePath)));
        Machine c(m_dir->filePath(QStringLiteral("c")), m_accounts.get(), relay.through(documents));
        QVERIFY(c.syncNow().error.isEmpty());
        if (!triedAgain)
            c.client->setRetryPauses({});
        FaultRelay::Rule cut;
        cut.method = "POST";
        cut.pathPart = ":commit";
        cut.fault = FaultRelay::Fault::CutBody;
        cut.times = 1;
        relay.addRule(cut);

        QVERIFY(c.add(site));
        QCOMPARE(c.sync->errorText().isEmpty(), triedAgain);
        const Outcome next = c.syncNow();
        QVERIFY2(next.error.isEmpty() && next.uploaded.isEmpty(), qPrintable(describe(next)));

        const QJsonObject document = adminGet(sitePath(m_uid, site));
        QVERIFY(!document.isEmpty());
        QCOMPARE(document.value(QLatin1String("updateTime")),
                 document.value(QLatin1String("createTime")));
        QCOMPARE(FirestoreValue::fieldsOf(adminGet(QStringLiteral("Users/") + m_uid))
                     .value(SiteListSync::versionField())
                     .toObject()
                     .value(QLatin1String("integerValue"))
                     .toString(),
                 QStringLiteral("1"));
        QCOMPARE(c.sites(), QStringList{site});
        QCOMPARE(c.hosts(), hostsWith({site}));
        QVERIFY(changedNothing(c.syncNow()));
    }

    // A version that cannot be trusted to have counted every change means a whole read:
    // one that is no integer, the largest (where an increment stays put), or set back to
    // the one last read, or below it, after a change. A computer that changes the list
    // leaves a version it cannot count as it is, and says so.
    void aVersionThatCannotBeTrustedMeansAWholeRead_data()
    {
        QTest::addColumn<QJsonObject>("version");
        QTest::addColumn<int>("setBack");
        QTest::addColumn<bool>("everyTime");
        const QJsonObject none;
        QTest::newRow("a double") << QJsonObject{{QStringLiteral("doubleValue"), 2.5}} << 0 << true;
        QTest::newRow("a string") << QJsonObject{{QStringLiteral("stringValue"),
                                                  QStringLiteral("7")}}
                                  << 0 << true;
        QTest::newRow("the largest")
            << QJsonObject{{QStringLiteral("integerValue"), QStringLiteral("9223372036854775807")}}
            << 0 << true;
        QTest::newRow("set back to the one last read") << none << 1 << false;
        QTest::newRow("set back below the one last read") << none << 2 << true;
    }
    void aVersionThatCannotBeTrustedMeansAWholeRead()
    {
        QFETCH(QJsonObject, version);
        QFETCH(int, setBack);
        QFETCH(bool, everyTime);
        const QString userPath = QStringLiteral("Users/") + m_uid;
        const QString first = QStringLiteral("first.example");
        const QString second = QStringLiteral("second.example");
        QVERIFY(m_a->add(first));
        if (!version.isEmpty())
            QVERIFY(
                EmulatorSupport::putDocument(userPath, {{SiteListSync::versionField(), version}}));
        for (int round = 0; round < 2; ++round)
            QVERIFY(m_b->syncNow().error.isEmpty());
        QCOMPARE(m_b->sites(), QStringList{first});
        const QJsonObject lastRead = FirestoreValue::fieldsOf(adminGet(userPath))
                                         .value(SiteListSync::versionField())
                                         .toObject();

        if (!version.isEmpty())
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral(
                                     "version in Users/.* this change is not counted")));
        QVERIFY(m_a->add(second));
        const QJsonObject counted = FirestoreValue::fieldsOf(adminGet(userPath))
                                        .value(SiteListSync::versionField())
                                        .toObject();
        if (!version.isEmpty())
            QCOMPARE(counted, version);
        if (setBack > 0) {
            const qint64 number =
                lastRead.value(QLatin1String("integerValue")).toString().toLongLong();
            QVERIFY(EmulatorSupport::putDocument(
                userPath, {{SiteListSync::versionField(),
                            QJsonObject{{QStringLiteral("integerValue"),
                                         QString::number(number + 1 - setBack)}}}}));
        }

        const Outcome read = m_b->syncNow();
        QVERIFY2(read.error.isEmpty(), qPrintable(describe(read)));
        QCOMPARE(read.addedHere, QStringList{second});
        QCOMPARE(m_b->sites(), sorted({first, second}));
        const Outcome again = m_b->syncNow();
        QVERIFY2(changedNothing(again), qPrintable(describe(again)));
        QCOMPARE(again.unchanged, !everyTime);
    }

    // A daily pass syncs before it decides, and blocks what the sync listed. A sync asked
    // for while an edit's sync is under way ends with the cloud's sites listed all the same.
    void aSyncAskedForDuringAnotherEndsWithTheCloudsSites()
    {
        const QString elsewhere = QStringLiteral("elsewhere.example");
        const QString here = QStringLiteral("here.example");
        QVERIFY(m_b->syncNow().error.isEmpty());
        QVERIFY(m_a->add(elsewhere));

        QVERIFY(QCoro::waitFor(m_b->list->addSite(here, true)));
        QVERIFY2(m_b->sync->running(), "the add's own sync should be under way");
        const Outcome pass = QCoro::waitFor(m_b->sync->sync(false));
        QVERIFY2(pass.error.isEmpty(), qPrintable(describe(pass)));
        QVERIFY2(m_b->list->sites().contains(elsewhere), qPrintable(describe(pass)));
        QVERIFY(m_b->settle());
        QCOMPARE(cloudSites(m_uid), sorted({elsewhere, here}));
    }

    // A user's add that the hosts queue runs between two of the sync's own hosts runs
    // reaches the cloud too, without waiting for another edit or pass.
    void anAddBetweenTheSyncsHostsRunsReachesTheCloud()
    {
        const QStringList elsewhere{QStringLiteral("one.example"), QStringLiteral("two.example")};
        const QString mine = QStringLiteral("mine.example");
        QVERIFY(m_b->syncNow().error.isEmpty());
        for (const QString &site : elsewhere)
            QVERIFY(m_a->add(site));

        // Queued while the sync writes its first site.
        QObject::connect(
            m_b->queue.get(), &HostsRunQueue::busyChanged, m_b->list.get(),
            [this, mine] { m_b->list->addSite(mine, true); }, Qt::SingleShotConnection);
        const Outcome outcome = m_b->syncNow();
        QVERIFY2(outcome.error.isEmpty(), qPrintable(describe(outcome)));
        // The user's add has ended, and any sync it set off.
        QTRY_VERIFY(!m_b->queue->busy());
        QVERIFY(m_b->settle());
        QCOMPARE(m_b->sites(), sorted(elsewhere + QStringList{mine}));
        QCOMPARE(cloudSites(m_uid), sorted(elsewhere + QStringList{mine}));
    }
};

QTEST_MAIN(TestSiteListSync)
#include "tst_sitelistsync.moc"
