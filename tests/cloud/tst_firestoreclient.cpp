// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EmulatorSupport.h"
#include "FaultRelay.h"
#include "InMemoryAccountService.h"
#include "InMemorySecretStore.h"
#include "RenewingAccounts.h"
#include "ScriptedHttpServer.h"
#include "accounts/FirebaseAccountService.h"
#include "cloud/FirebaseAuthError.h"
#include "cloud/FirestoreClient.h"
#include "cloud/FirestoreValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

using Result = FirestoreClient::Result;

// The security rules let a user write their own tree only.
QString ownPath(const QString &uid, const QString &rest)
{
    // Both arguments go in at once, so a %2 inside the uid would not be replaced in its turn. Some
    // tests pass another user's uid to get a path that the rules refuse.
    return QStringLiteral("Users/%1/%2").arg(uid, rest);
}

// A field in the mask but not in fields is removed by the write. Server time fields are given by
// name alone and belong in neither of the other two, as commitStampsTheServersTime() shows.
FirestoreClient::Write writeOf(const QString &path, const QJsonObject &fields,
                               const QStringList &mask, const QStringList &serverTimeFields = {})
{
    FirestoreClient::Write write;
    write.documentPath = path;
    write.fields = fields;
    write.updateMask = mask;
    write.serverTimeFields = serverTimeFields;
    return write;
}

QString describe(const Result &result)
{
    return QStringLiteral("status %1: %2").arg(int(result.status)).arg(result.errorText);
}

// Which call a row of a table makes.
enum class Call { Get, List, Patch, Commit, Query };

// Starts the call and leaves the waiting to the caller; the client has to outlive the task. Most
// calls take a document path. List uses the path unchanged, so a real listing needs a collection
// path, while the tests with made-up answers can pass a document's.
QCoro::Task<Result> start(FirestoreClient &client, Call call, const QString &path)
{
    switch (call) {
    case Call::List:
        return client.listDocuments(path, 10, {});
    case Call::Patch:
        return client.patchDocument(path, {{QStringLiteral("a"), FirestoreValue::boolean(true)}},
                                    {QStringLiteral("a")});
    case Call::Commit:
        return client.commit({writeOf(path, {{QStringLiteral("a"), FirestoreValue::boolean(true)}},
                                      {QStringLiteral("a")}, {QStringLiteral("updatedAt")})});
    case Call::Query:
        // The query wants the parent and the collection apart. For Users/u1/Notes/one, sections 0
        // to -3 give Users/u1 and section -2 gives Notes, the collection that holds the document.
        return client.queryCollection(path.section(QLatin1Char('/'), 0, -3),
                                      path.section(QLatin1Char('/'), -2, -2), 10, {}, {});
    // Get leaves the switch for the return at the end, so every path through the function returns
    // a task. Without a default label the compiler can warn when a new Call is not handled.
    case Call::Get:
        break;
    }
    return client.getDocument(path);
}

// What a scripted server answers with 200 for each call: the least body of the right shape.
QByteArray okBody(Call call)
{
    // The shapes matter, because refusedTokenIsRenewedOnce() takes an unreadable body for a failed
    // call. An empty object is a list without documents, and a query result with nothing but a
    // readTime is a query that found none. The commit answer has one write result for the one
    // write that start() sends.
    switch (call) {
    case Call::List:
        return "{}";
    case Call::Query:
        return R"([{"readTime":"2026-12-15T16:10:05Z"}])";
    case Call::Commit:
        return R"({"writeResults":[{"updateTime":"2026-12-15T16:10:05Z"}],"commitTime":"2026-12-15T16:10:05Z"})";
    case Call::Get:
    case Call::Patch:
        break;
    }
    return R"({"name":"projects/stand-in/databases/(default)/documents/Users/u1/Notes/one","fields":{}})";
}

QUrl originOf(const QUrl &url)
{
    return QUrl(url.toString(QUrl::RemovePath | QUrl::RemoveQuery));
}

} // namespace

// QTest keeps the values of a column by meta type. The macro has to stand at global scope, so it
// comes after the unnamed namespace and before the first addColumn() with these types.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(FaultRelay::Fault)

// Against the Auth and Firestore emulators with the project's security rules; the token
// renewal against a scripted server, since the emulator never answers 401.
class TestFirestoreClient : public QObject
{
    Q_OBJECT

private:
    // The order of these members matters. The account service holds pointers to the first two and
    // the client points to the service, and members are destroyed from last to first, so each goes
    // before what it points to.
    QNetworkAccessManager m_network;
    InMemorySecretStore m_secrets;
    std::unique_ptr<FirebaseAccountService> m_accounts;
    std::unique_ptr<FirestoreClient> m_client;

    // Signing in replaces the user of m_accounts, so the latest call decides whose token m_client
    // sends. The uid is empty on failure, which the tests check before they build a path from it.
    QString signInNewAccount(const QString &prefix)
    {
        return EmulatorSupport::signUpNewAccount(m_accounts.get(), prefix);
    }

    // Runs an event loop until the task is done, so network answers still arrive while the test
    // stands still here. A task can only be moved, not copied.
    Result wait(QCoro::Task<Result> task) { return QCoro::waitFor(std::move(task)); }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before any service exists, so that paths looked up later are the test locations
        // and not the user's own.
        QStandardPaths::setTestModeEnabled(true);
        TARNWICK_REQUIRE_EMULATORS();
        m_accounts = std::make_unique<FirebaseAccountService>(&m_network, &m_secrets,
                                                              EmulatorSupport::config());
        m_accounts->startCloudServices();
        // Takes the plain pointer of m_accounts, so the service has to be there first and must not
        // be replaced later.
        m_client = std::make_unique<FirestoreClient>(
            m_accounts.get(), EmulatorSupport::config().firestoreDocumentsUrl(), &m_network);
    }

    void missingDocumentIsNotFound()
    {
        const QString uid = signInNewAccount(QStringLiteral("missing"));
        QVERIFY(!uid.isEmpty());

        const Result result =
            wait(m_client->getDocument(ownPath(uid, QStringLiteral("Notes/none"))));

        // A missing document has its own answer: notFound() is true while ok() is false. A caller
        // that looks at ok() alone takes it for a failed call.
        QVERIFY2(result.notFound(), qPrintable(describe(result)));
        QVERIFY(!result.ok());
    }

    // Typed values survive the round trip, and a masked patch touches only the named fields.
    void patchChangesOnlyTheMaskedFields()
    {
        const QString uid = signInNewAccount(QStringLiteral("patch"));
        QVERIFY(!uid.isEmpty());
        const QString path = ownPath(uid, QStringLiteral("Notes/one"));
        // The 250 milliseconds are there to show that a timestamp keeps its fraction of a second
        // on the way to the server and back.
        const QDateTime when(QDate(2025, 3, 7), QTime(9, 30, 15, 250), Qt::UTC);
        // The second goal has no "done", which has to stay absent and not come back as false.
        const QList<QJsonObject> goals{
            {{QStringLiteral("title"), FirestoreValue::string(QStringLiteral("Run"))},
             {QStringLiteral("done"), FirestoreValue::boolean(true)}},
            {{QStringLiteral("title"), FirestoreValue::string(QStringLiteral("Read"))}}};
        const QJsonObject first{{QStringLiteral("a"), FirestoreValue::string(QStringLiteral("1"))},
                                {QStringLiteral("b"), FirestoreValue::arrayOfMaps(goals)},
                                {QStringLiteral("c"), FirestoreValue::boolean(false)},
                                {QStringLiteral("d"), FirestoreValue::timestamp(when)}};
        // The document does not exist yet, so this patch creates it. The mask names every field,
        // as a field outside the mask is not written.
        const Result created = wait(m_client->patchDocument(path, first, first.keys()));
        QVERIFY2(created.ok(), qPrintable(describe(created)));

        // c is in the mask but not in the fields: it goes.
        const Result patched = wait(m_client->patchDocument(
            path, {{QStringLiteral("a"), FirestoreValue::string(QStringLiteral("2"))}},
            {QStringLiteral("a"), QStringLiteral("c")}));
        QVERIFY2(patched.ok(), qPrintable(describe(patched)));

        const Result read = wait(m_client->getDocument(path));
        QVERIFY2(read.ok(), qPrintable(describe(read)));
        const QJsonObject fields = FirestoreValue::fieldsOf(read.json);
        QCOMPARE(FirestoreValue::toString(fields, QStringLiteral("a")).value_or(QString()),
                 QStringLiteral("2"));
        // b and d were in neither the fields nor the mask of the second patch, so they have to be
        // as first written.
        QVERIFY(FirestoreValue::toMaps(fields, QStringLiteral("b")) == goals);
        QVERIFY(!fields.contains(QStringLiteral("c")));
        QCOMPARE(FirestoreValue::toTimestamp(fields, QStringLiteral("d")), when);
        // Read strictly: a value of another kind is no value.
        QVERIFY(!FirestoreValue::toBool(fields, QStringLiteral("a")));
        // documentName() has to build the same full name that the server reports; the paging tests
        // compare their lists by it.
        QCOMPARE(read.json.value(QStringLiteral("name")).toString(), m_client->documentName(path));
    }

    // The day record's rules accept only the server's own time as updatedAt. (The emulator
    // sends no Date header, so the stamp is compared with this computer's clock.)
    void commitStampsTheServersTime()
    {
        const QString uid = signInNewAccount(QStringLiteral("commit"));
        QVERIFY(!uid.isEmpty());
        // Today in UTC is today somewhere, as the rules ask.
        const QString path =
            ownPath(uid, QStringLiteral("GoalCompletionDates/") +
                             QDateTime::currentDateTimeUtc().date().toString(u"yyyy/MM/dd"));
        // Taken ahead of the commit, so the stamp can be later by as long as the request takes.
        const QDateTime before = QDateTime::currentDateTimeUtc();

        // updatedAt is in neither the fields nor the mask: the client gives no value for it, and
        // the server fills in the time of the commit.
        const Result committed = wait(m_client->commit(
            {writeOf(path, {{QStringLiteral("allGoalsComplete"), FirestoreValue::boolean(true)}},
                     {QStringLiteral("allGoalsComplete")}, {QStringLiteral("updatedAt")})}));
        QVERIFY2(committed.ok(), qPrintable(describe(committed)));

        const Result read = wait(m_client->getDocument(path));
        QVERIFY2(read.ok(), qPrintable(describe(read)));
        const QJsonObject fields = FirestoreValue::fieldsOf(read.json);
        QCOMPARE(FirestoreValue::toBool(fields, QStringLiteral("allGoalsComplete")).value_or(false),
                 true);
        const QDateTime stamp = FirestoreValue::toTimestamp(fields, QStringLiteral("updatedAt"));
        QVERIFY(stamp.isValid());
        // The difference counts in both directions, so a small disagreement between the clocks
        // does no harm; five seconds leave room for a slow request.
        QVERIFY2(qAbs(stamp.secsTo(before)) <= 5, qPrintable(stamp.toString(Qt::ISODateWithMs)));
    }

    // One commit is all or nothing: a refused write takes the allowed one with it.
    void commitIsAtomic()
    {
        // The owner has to sign in first. The second sign-in then leaves the client with the token
        // of the other account, for which the owner's tree is closed.
        const QString owner = signInNewAccount(QStringLiteral("atomic-owner"));
        QVERIFY(!owner.isEmpty());
        const QString uid = signInNewAccount(QStringLiteral("atomic"));
        QVERIFY(!uid.isEmpty());
        const QString mine = ownPath(uid, QStringLiteral("Notes/mine"));
        const QJsonObject fields{{QStringLiteral("a"), FirestoreValue::boolean(true)}};

        // The allowed write comes first. If the writes were applied one by one, it would be stored
        // before the second was refused, and the read below would find it.
        const Result committed =
            wait(m_client->commit({writeOf(mine, fields, {QStringLiteral("a")}),
                                   writeOf(ownPath(owner, QStringLiteral("Notes/theirs")), fields,
                                           {QStringLiteral("a")})}));

        QCOMPARE(committed.errorText, QStringLiteral("Missing or insufficient permissions."));
        QVERIFY(wait(m_client->getDocument(mine)).notFound());
    }

    // A delete that names the update time it last read goes only while the document is
    // still as it was then; a newer write in between makes it fail, and the document stays.
    void deleteHoldsToTheUpdateTimeItRead()
    {
        const QString uid = signInNewAccount(QStringLiteral("precondition"));
        QVERIFY(!uid.isEmpty());
        const QString path = ownPath(uid, QStringLiteral("Notes/guarded"));
        const QJsonObject fields{{QStringLiteral("a"), FirestoreValue::boolean(true)}};
        const Result first = wait(m_client->commit({writeOf(path, fields, {QStringLiteral("a")})}));
        QVERIFY2(first.ok(), qPrintable(describe(first)));
        QCOMPARE(first.writeUpdateTimes().size(), 1);
        // The time is kept as the server wrote it and handed back unchanged as the condition of
        // the delete.
        const QString readTime = first.writeUpdateTimes().constFirst();
        QVERIFY(!readTime.isEmpty());
        // The value of a is the same as before, so the server time in "at" is what changes the
        // document. Firestore keeps the old update time when a write changes nothing, and the
        // outdated delete below would then go through.
        const Result second = wait(m_client->commit(
            {writeOf(path, fields, {QStringLiteral("a")}, {QStringLiteral("at")})}));
        QVERIFY2(second.ok(), qPrintable(describe(second)));

        FirestoreClient::Write stale;
        stale.documentPath = path;
        stale.deleteDocument = true;
        stale.expectedUpdateTime = readTime;
        const Result refused = wait(m_client->commit({stale}));
        QVERIFY(!refused.ok());
        // The flag sets this failure apart from others, so a caller can tell "changed in the
        // meantime" from a refusal or a lost connection.
        QVERIFY(refused.preconditionFailed);
        QVERIFY(wait(m_client->getDocument(path)).ok());

        // A copy that differs in the expected time alone, which shows that the time decides
        // whether the delete goes through.
        FirestoreClient::Write current = stale;
        current.expectedUpdateTime = second.writeUpdateTimes().value(0);
        const Result deleted = wait(m_client->commit({current}));
        QVERIFY2(deleted.ok(), qPrintable(describe(deleted)));
        QVERIFY(wait(m_client->getDocument(path)).notFound());
    }

    void listPagesThroughACollection()
    {
        const QString uid = signInNewAccount(QStringLiteral("list"));
        QVERIFY(!uid.isEmpty());
        // Filled in name order and compared unsorted with the sorted list below. This holds for up
        // to nine sites: site10.example would sort before site2.example.
        QStringList written;
        for (int i = 1; i <= 5; ++i) {
            const QString path = ownPath(uid, QStringLiteral("Sites/site%1.example").arg(i));
            const Result result = wait(m_client->patchDocument(
                path, {{QStringLiteral("n"), FirestoreValue::boolean(true)}},
                {QStringLiteral("n")}));
            QVERIFY2(result.ok(), qPrintable(describe(result)));
            written.append(m_client->documentName(path));
        }

        QStringList listed;
        QList<qsizetype> pageSizes;
        QString pageToken;
        do {
            const Result page =
                wait(m_client->listDocuments(ownPath(uid, QStringLiteral("Sites")), 2, pageToken));
            QVERIFY2(page.ok(), qPrintable(describe(page)));
            pageSizes.append(page.documents().size());
            for (const QJsonValue &document : page.documents())
                listed.append(document.toObject().value(QStringLiteral("name")).toString());
            pageToken = page.nextPageToken();
            // Five documents at two a page need three pages. The bound makes a token that never
            // runs out fail the test, where the loop would otherwise go on for ever.
            QVERIFY(pageSizes.size() <= 5);
        } while (!pageToken.isEmpty());

        listed.sort();
        QCOMPARE(listed, written);
        // value() gives 0 for a page that was not read, so too few pages fail the comparison and
        // do not crash the test.
        QCOMPARE(pageSizes.value(0), 2);
        QCOMPARE(pageSizes.value(1), 2);
    }

    // A whole read pages through the collection and ends. One that would not end fails with
    // the unreadable answer's line and none of what it read: a proxy that answers every page
    // with the first one, a page that replays documents already read, a page larger than
    // asked for, or more pages than the caller's bound.
    void aWholeReadEndsOrFails_data()
    {
        // An empty replay means that the relay changes nothing. requests is also the number of
        // pages the result has to report, for a failed read too.
        QTest::addColumn<QString>("replay");
        QTest::addColumn<int>("maxPages");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("ok");
        // Five documents at two a page come as 2, 2 and 1, so a bound of three pages is just
        // enough.
        QTest::newRow("five documents in three pages") << QString() << 3 << 3 << true;
        // The first request looks like any good page. The replay shows at the second, and the read
        // has to stop there, well short of its bound of ten.
        QTest::newRow("every page the first one") << QStringLiteral("first") << 10 << 2 << false;
        QTest::newRow("a page that replays a document")
            << QStringLiteral("overlap") << 10 << 2 << false;
        QTest::newRow("a page larger than asked") << QStringLiteral("large") << 10 << 1 << false;
        // After two pages the fifth document is still unread. Reaching the bound is then a failure
        // and not a shorter list.
        QTest::newRow("more pages than allowed") << QString() << 2 << 2 << false;
    }
    void aWholeReadEndsOrFails()
    {
        QFETCH(QString, replay);
        QFETCH(int, maxPages);
        QFETCH(int, requests);
        QFETCH(bool, ok);
        const QString uid = signInNewAccount(QStringLiteral("pages"));
        QVERIFY(!uid.isEmpty());
        QStringList written;
        for (int i = 1; i <= 5; ++i) {
            const QString path = ownPath(uid, QStringLiteral("Sites/site%1.example").arg(i));
            QVERIFY(EmulatorSupport::putDocument(path, {}));
            written.append(m_client->documentName(path));
        }
        const QString parent = QStringLiteral("Users/") + uid;
        // Real results are fetched as material for the false pages below, site1 to site3 in the
        // server's name order. This goes through m_client, so the relay does not count it.
        const Result first =
            wait(m_client->queryCollection(parent, QStringLiteral("Sites"), 3, {}, {}));
        QVERIFY2(first.ok(), qPrintable(describe(first)));
        const QJsonArray results = first.json.value(QLatin1String("results")).toArray();
        QCOMPARE(results.size(), 3);
        const QUrl documents = EmulatorSupport::config().firestoreDocumentsUrl();
        FaultRelay relay(originOf(documents));
        FaultRelay::Rule rule;
        rule.fault = FaultRelay::Fault::OtherJson;
        rule.pathPart = ":runQuery";
        if (replay == QLatin1String("first")) {
            // Results 0 and 1 are what an honest first page of two holds.
            rule.body = QJsonDocument(QJsonArray{results.at(0), results.at(1)}).toJson();
        } else if (replay == QLatin1String("overlap")) {
            // The first page passes; the second brings its last document again.
            FaultRelay::Rule pass;
            // A rule without a fault lets the request through, here once. It has to be added ahead
            // of the faulty rule, which then meets the second request.
            pass.pathPart = ":runQuery";
            pass.times = 1;
            relay.addRule(pass);
            // The first page held site1 and site2; this one has site2 and site3. It is of the
            // right size and brings a new document, so neither a count nor a comparison of whole
            // pages would notice the replay.
            rule.body = QJsonDocument(QJsonArray{results.at(1), results.at(2)}).toJson();
        } else if (replay == QLatin1String("large")) {
            // Three results where the read below asks for two.
            rule.body = QJsonDocument(results).toJson();
        }
        if (!replay.isEmpty())
            relay.addRule(rule);
        FirestoreClient client(m_accounts.get(), relay.through(documents), &m_network);

        const Result result =
            wait(client.queryWholeCollection(parent, QStringLiteral("Sites"), 2, maxPages, {}));

        QCOMPARE(result.ok(), ok);
        QCOMPARE(int(relay.seen.size()), requests);
        QCOMPARE(result.pages, requests);
        QStringList listed;
        for (const QJsonValue &document : result.documents())
            listed.append(document.toObject().value(QLatin1String("name")).toString());
        listed.sort();
        // A failed read has to give no documents at all, or a caller could take the part that was
        // read for the whole collection.
        QCOMPARE(listed, ok ? written : QStringList());
        if (!ok)
            QCOMPARE(result.errorText, QStringLiteral("The server's answer could not be read."));
    }

    void anotherUsersDocumentIsRefused_data()
    {
        QTest::addColumn<Call>("call");
        QTest::newRow("get") << Call::Get;
        QTest::newRow("list") << Call::List;
        QTest::newRow("patch") << Call::Patch;
        QTest::newRow("commit") << Call::Commit;
    }
    void anotherUsersDocumentIsRefused()
    {
        QFETCH(Call, call);
        const QString owner = signInNewAccount(QStringLiteral("owner"));
        QVERIFY(!owner.isEmpty());
        // The document exists, so the refusal cannot be mixed up with an answer for a missing one.
        QVERIFY(
            EmulatorSupport::putDocument(ownPath(owner, QStringLiteral("Notes/one")),
                                         {{QStringLiteral("a"), FirestoreValue::boolean(false)}}));
        // This sign-in is needed for its effect alone: from here on the client sends the second
        // account's token.
        QVERIFY(!signInNewAccount(QStringLiteral("intruder")).isEmpty());
        const QString target = call == Call::List ? ownPath(owner, QStringLiteral("Notes"))
                                                  : ownPath(owner, QStringLiteral("Notes/one"));

        const Result result = wait(start(*m_client, call, target));

        QCOMPARE(result.status, Result::Status::Failed);
        QCOMPARE(result.errorText, QStringLiteral("Missing or insufficient permissions."));
    }

    // An answer that cannot be read is a failure, never an empty list or document: a
    // captive portal's page, an answer cut off halfway, JSON of another shape.
    void unreadableAnswerIsAFailure_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<FaultRelay::Fault>("fault");
        QTest::addColumn<QByteArray>("body");
        for (const auto &[name, call] :
             {std::pair{"get", Call::Get}, std::pair{"list", Call::List},
              std::pair{"query", Call::Query}, std::pair{"patch", Call::Patch},
              std::pair{"commit", Call::Commit}}) {
            QTest::addRow("%s: an HTML page with 200", name)
                << call << FaultRelay::Fault::HtmlPage << QByteArray();
            QTest::addRow("%s: cut off halfway", name)
                << call << FaultRelay::Fault::CutBody << QByteArray();
        }
        // This would be a good answer to a list call. A document has a name, and this has none.
        QTest::newRow("get: a list instead of a document")
            << Call::Get << FaultRelay::Fault::OtherJson << QByteArray(R"({"documents":[]})");
        // Entries that are no objects have to fail the call; skipping them would turn the answer
        // into an empty list.
        QTest::newRow("list: documents that are no documents")
            << Call::List << FaultRelay::Fault::OtherJson << QByteArray(R"({"documents":[1,2]})");
        // The server answers a query with an array, which the client itself puts under "results".
        // An object that already has that key must not pass for the client's own.
        QTest::newRow("query: an object instead of results")
            << Call::Query << FaultRelay::Fault::OtherJson << QByteArray(R"({"results":"none"})");
        // Parses without an error, so checking the parser's result would not be enough.
        QTest::newRow("query: a JSON null")
            << Call::Query << FaultRelay::Fault::OtherJson << QByteArray("null");
        QTest::newRow("commit: no write results")
            << Call::Commit << FaultRelay::Fault::OtherJson
            << QByteArray(R"({"commitTime":"2026-12-15T16:10:05Z"})");
    }
    void unreadableAnswerIsAFailure()
    {
        QFETCH(Call, call);
        QFETCH(FaultRelay::Fault, fault);
        QFETCH(QByteArray, body);
        const QString uid = signInNewAccount(QStringLiteral("garbled"));
        QVERIFY(!uid.isEmpty());
        const QString path = ownPath(uid, QStringLiteral("Notes/one"));
        QVERIFY(EmulatorSupport::putDocument(
            path, {{QStringLiteral("a"), FirestoreValue::boolean(false)}}));
        const QUrl documents = EmulatorSupport::config().firestoreDocumentsUrl();
        FaultRelay relay(originOf(documents));
        FaultRelay::Rule rule;
        rule.fault = fault;
        rule.body = body;
        relay.addRule(rule);
        FirestoreClient client(m_accounts.get(), relay.through(documents), &m_network);
        // Each pause stands for one more try, so an empty list means a single request. The count
        // of one at the end relies on it.
        client.setRetryPauses({});

        const Result result = wait(start(client, call, path));

        QCOMPARE(result.status, Result::Status::Failed);
        QVERIFY2(!result.errorText.isEmpty(), qPrintable(describe(result)));
        QVERIFY(relay.seen.size() == 1);
    }

    // A busy server (429, 5xx) or a dropped connection gets a few more tries; a refusal or
    // a precondition that did not hold gets none.
    void busyServerIsTriedAgainAFewTimes_data()
    {
        // failures is how many requests the relay fails before it lets them through, with -1 for
        // all of them. requests counts the first try as well.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("errorStatus");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("ok");
        // One failure and the try that succeeds make two requests.
        QTest::newRow("503 once") << 503 << QByteArray("UNAVAILABLE") << 1 << 2 << true;
        QTest::newRow("429 twice") << 429 << QByteArray("RESOURCE_EXHAUSTED") << 2 << 3 << true;
        // The first try and one after each of the two pauses make three; then the client gives up.
        QTest::newRow("500 every time") << 500 << QByteArray("INTERNAL") << -1 << 3 << false;
        QTest::newRow("a precondition is not tried again")
            << 400 << QByteArray("FAILED_PRECONDITION") << -1 << 1 << false;
        QTest::newRow("a refusal is not tried again")
            << 403 << QByteArray("PERMISSION_DENIED") << -1 << 1 << false;
    }
    void busyServerIsTriedAgainAFewTimes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, errorStatus);
        QFETCH(int, failures);
        QFETCH(int, requests);
        QFETCH(bool, ok);
        const QString uid = signInNewAccount(QStringLiteral("busy"));
        QVERIFY(!uid.isEmpty());
        const QUrl documents = EmulatorSupport::config().firestoreDocumentsUrl();
        FaultRelay relay(originOf(documents));
        FaultRelay::Rule rule;
        rule.fault = FaultRelay::Fault::Status;
        rule.status = status;
        rule.errorStatus = errorStatus;
        rule.times = failures;
        relay.addRule(rule);
        FirestoreClient client(m_accounts.get(), relay.through(documents), &m_network);
        // The number of pauses sets the number of tries, and their length of a millisecond keeps
        // the test quick.
        client.setRetryPauses({std::chrono::milliseconds(1), std::chrono::milliseconds(1)});

        const Result result =
            wait(start(client, Call::Commit, ownPath(uid, QStringLiteral("Notes/busy"))));

        QCOMPARE(result.ok(), ok);
        QCOMPARE(int(relay.seen.size()), requests);
        // The flag has to stay false for the other failures, and for a commit that went through in
        // the end.
        QCOMPARE(result.preconditionFailed, errorStatus == "FAILED_PRECONDITION");
    }

    void unreachableServerGivesTheNetworkText()
    {
        RenewingAccounts accounts;
        // Nothing listens on the discard port of the loopback.
        FirestoreClient client(
            &accounts,
            QUrl(QStringLiteral("http://127.0.0.1:9/v1/projects/p/databases/(default)/documents")),
            &m_network);
        client.setRetryPauses({std::chrono::milliseconds(1)});

        const Result result = wait(client.getDocument(QStringLiteral("Users/u1/Notes/one")));

        QCOMPARE(result.status, Result::Status::Failed);
        QCOMPARE(result.errorText, FirebaseAuthError::networkErrorText());
        QVERIFY(!result.transportError.isEmpty());
        // The server's time comes with an answer. Without one it has to stay invalid and not fall
        // back to this computer's clock.
        QVERIFY(!result.serverTime.isValid());
    }

    // The statuses are the scripted answers in order. Some lists end in a 200 that must never be
    // fetched: with 401, 401, 200 a client that tried a third time would succeed, and the row
    // would fail. tokensSent holds one header for each request expected.
    void refusedTokenIsRenewedOnce_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("refreshFails");
        QTest::addColumn<QStringList>("tokensSent");
        QTest::addColumn<QString>("errorText");

        const QStringList both{QStringLiteral("Bearer stale-token"),
                               QStringLiteral("Bearer fresh-token")};
        const QStringList staleOnly{QStringLiteral("Bearer stale-token")};
        const QString refused = QStringLiteral("Request had invalid authentication credentials.");
        const QString expired = QStringLiteral(
            "The user's credential is no longer valid. The user must sign in again.");
        for (const auto &[name, call] :
             {std::pair{"get", Call::Get}, std::pair{"list", Call::List},
              std::pair{"patch", Call::Patch}, std::pair{"commit", Call::Commit}}) {
            QTest::addRow("%s: 401, then ok with a new token", name)
                << call << QList<int>{401, 200} << false << both << QString();
            QTest::addRow("%s: the new token is refused too", name)
                << call << QList<int>{401, 401, 200} << false << both << refused;
        }
        // The caller gets the error of the renewal and not that of the 401, and the request is not
        // sent again with the old token.
        QTest::newRow("no new token to be had")
            << Call::Get << QList<int>{401, 200} << true << staleOnly << expired;
        QTest::newRow("a refusal by the rules is not about the token")
            << Call::Patch << QList<int>{403, 200} << false << staleOnly
            << QStringLiteral("Missing or insufficient permissions.");
    }
    void refusedTokenIsRenewedOnce()
    {
        QFETCH(Call, call);
        QFETCH(QList<int>, statuses);
        QFETCH(bool, refreshFails);
        QFETCH(QStringList, tokensSent);
        QFETCH(QString, errorText);
        const QByteArray unauthenticated = QByteArrayLiteral(
            R"({"error":{"code":401,"status":"UNAUTHENTICATED","message":"Request had invalid authentication credentials."}})");
        // The message here is not the one the test expects: for a refusal the client gives its own
        // line and leaves out the server's text.
        const QByteArray denied = QByteArrayLiteral(
            R"({"error":{"code":403,"status":"PERMISSION_DENIED","message":"rule trace"}})");
        QList<ScriptedHttpServer::Answer> answers;
        for (int status : std::as_const(statuses))
            answers.append({status, status == 401   ? unauthenticated
                                    : status == 403 ? denied
                                                    : okBody(call)});
        ScriptedHttpServer server(answers);
        server.extraHeaders = "Date: Tue, 15 Dec 2026 16:10:05 GMT\r\n";
        RenewingAccounts accounts;
        if (refreshFails)
            accounts.refreshError = FirebaseAuthError::make(
                FirebaseAuthError::UserTokenExpired,
                QStringLiteral(
                    "The user's credential is no longer valid. The user must sign in again."));
        FirestoreClient client(&accounts, server.documentsUrl(), &m_network);

        const Result result = wait(start(client, call, QStringLiteral("Users/u1/Notes/one")));

        QCOMPARE(result.errorText, errorText);
        QCOMPARE(result.ok(), errorText.isEmpty());
        // Stays set when the repeated request succeeds, so it says that a token was refused, not
        // that the call failed.
        QCOMPARE(result.tokenRefused, statuses.first() == 401);
        // The time of the answer that counted; none when the request was never repeated.
        QCOMPARE(result.serverTime,
                 refreshFails ? QDateTime()
                              : QDateTime(QDate(2026, 12, 15), QTime(16, 10, 5), Qt::UTC));
        QStringList sent;
        const QByteArray method = call == Call::Patch    ? "PATCH"
                                  : call == Call::Commit ? "POST"
                                                         : "GET";
        // A commit goes to one address for the whole database and names its documents in the body.
        // The others have the path in the address; only the beginning is compared, because
        // parameters such as the page size or the mask may follow.
        const QByteArray target =
            call == Call::Commit
                ? "/v1/projects/stand-in/databases/(default)/documents:commit"
                : "/v1/projects/stand-in/databases/(default)/documents/Users/u1/Notes/one";
        for (const ScriptedHttpServer::Request &request : std::as_const(server.requests)) {
            sent << QString::fromLatin1(request.authorization);
            QCOMPARE(request.method, method);
            QVERIFY2(request.target.startsWith(target), request.target.constData());
        }
        // Compares number and order at once: one request too many, or a repeat with the stale
        // token, fails here.
        QCOMPARE(sent, tokensSent);
    }
};

// Runs the tests with a QCoreApplication, so an event loop is there for the network and no display
// is needed. The moc file is included because a class with Q_OBJECT is defined in this source
// file.
QTEST_GUILESS_MAIN(TestFirestoreClient)
#include "tst_firestoreclient.moc"
