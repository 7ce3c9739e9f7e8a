// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EmulatorSupport.h"
#include "InMemorySecretStore.h"
#include "accounts/FirebaseAccountService.h"
#include "cloud/RestCall.h"
#include "goals/FirestoreGoalLookup.h"
#include "goals/SystemTimeZone.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTest>
#include <QUrlQuery>

#include <limits>
#include <memory>

namespace {

// Checks Firestore security rules by sending REST requests as one of two signed-up accounts, or
// without a token, and comparing the HTTP status of the answer with an expected one. The small
// helpers at the top build documents in Firestore's typed JSON; the test class turns a caller, a
// method and a path into a request, runs it to its end and hands back a RestResponse. Setup must
// run first, since it fills in the owner's id and both tokens that later requests use. Most cases
// are rows of one table, run by one function that deletes the path, seeds it and makes the call.
// Two further tests follow a record past the write: one through the goal lookup, one by reading
// back its timestamps.
enum class Caller { Owner, OtherUser, Nobody };

// Firestore's REST JSON wraps a value in an object whose single key names its type, so true
// travels as {"booleanValue": true}. The other value helpers follow the same pattern, and the key
// alone decides the stored type.
QJsonObject boolValue(bool value)
{
    return {{QStringLiteral("booleanValue"), value}};
}

QJsonObject stringValue(const QString &value)
{
    return {{QStringLiteral("stringValue"), value}};
}

// Converted to UTC first so that the text ends in "Z"; a local time without an offset would be no
// valid timestamp for the API. Milliseconds are kept.
QJsonObject timestampValue(const QDateTime &time)
{
    return {{QStringLiteral("timestampValue"), time.toUTC().toString(Qt::ISODateWithMs)}};
}

// One goal whose tick equals the flag, so the record agrees with itself for both values of
// `complete`. Rows about dates, stamps and callers can use it without running into the check of
// the flag against the goals.
QJsonObject dayRecordFields(bool complete)
{
    const QJsonObject goal{
        {QStringLiteral("mapValue"),
         QJsonObject{{QStringLiteral("fields"),
                      QJsonObject{{QStringLiteral("title"), stringValue(QStringLiteral("Read"))},
                                  {QStringLiteral("done"), boolValue(complete)}}}}}};
    return {{QStringLiteral("goals"),
             QJsonObject{{QStringLiteral("arrayValue"),
                          QJsonObject{{QStringLiteral("values"), QJsonArray{goal}}}}}},
            {QStringLiteral("allGoalsComplete"), boolValue(complete)}};
}

// A record of `count` goals, the first `done` of them ticked, titled "Goal 1", ... or, with
// `titleLength`, by titles that long; `complete` as its flag.
QJsonObject recordOf(int count, int done, bool complete, int titleLength = 0)
{
    // `complete` is written as given and not worked out from `done`, so contradictory records can
    // be built on purpose: recordOf(3, 2, true) has ticks true, true, false under a true flag.
    QJsonArray goals;
    for (int i = 0; i < count; ++i) {
        // A title of exactly `titleLength` letters "t", for the rows on either side of the length
        // limit; 0 selects the numbered titles, which start at 1 while `i` starts at 0.
        const QString title = titleLength > 0 ? QString(titleLength, QLatin1Char('t'))
                                              : QStringLiteral("Goal %1").arg(i + 1);
        goals.append(QJsonObject{
            {QStringLiteral("mapValue"),
             QJsonObject{{QStringLiteral("fields"),
                          QJsonObject{{QStringLiteral("title"), stringValue(title)},
                                      {QStringLiteral("done"), boolValue(i < done)}}}}}});
    }
    QJsonObject array;
    // With a `count` of 0 the key "values" is left out and the array is sent as an empty
    // "arrayValue" object, which Firestore reads as an array without elements.
    if (!goals.isEmpty())
        array.insert(QStringLiteral("values"), goals);
    return {{QStringLiteral("goals"), QJsonObject{{QStringLiteral("arrayValue"), array}}},
            {QStringLiteral("allGoalsComplete"), boolValue(complete)}};
}

// Takes the wrapped value rather than a number, so that a row can store the version as an integer
// or as a double. The empty "dailyGoals" array gives a seeded document a second field, which
// remains when a row removes "sitesVersion".
QJsonObject versionFields(const QJsonObject &value)
{
    return {
        {QStringLiteral("sitesVersion"), value},
        {QStringLiteral("dailyGoals"), QJsonObject{{QStringLiteral("arrayValue"), QJsonObject{}}}}};
}

// A 64-bit integer is sent as a string, as the REST format has it. A JSON number read as a double
// is exact only up to 2^53, which would spoil the row that writes the largest qint64.
QJsonObject integerValue(qint64 value)
{
    return {{QStringLiteral("integerValue"), QString::number(value)}};
}

// Sent as a JSON number. A whole value such as 4 may be printed without a fraction, yet it is
// stored as a double because of its key; the rows that tell 4 from 4.0 rest on this.
QJsonObject doubleValue(double value)
{
    return {{QStringLiteral("doubleValue"), value}};
}

// Has no "sitesVersion", so a write of these fields under a mask of "dailyGoals" leaves a stored
// version as it was.
QJsonObject dailyGoalsFields()
{
    const QJsonArray titles{stringValue(QStringLiteral("Read")),
                            stringValue(QStringLiteral("Walk"))};
    return {{QStringLiteral("dailyGoals"),
             QJsonObject{
                 {QStringLiteral("arrayValue"), QJsonObject{{QStringLiteral("values"), titles}}}}}};
}

// Sends one request and suspends until its reply has finished. The request, verb and body are
// taken by value because a coroutine keeps its own copies of such parameters across the
// suspension, while references to the caller's temporaries could dangle. `network` is only a
// pointer and has to outlive the task.
QCoro::Task<RestResponse> exchange(QNetworkAccessManager *network, QNetworkRequest request,
                                   QByteArray verb, QByteArray body)
{
    request.setTransferTimeout(RestCall::transferTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network->sendCustomRequest(request, verb, body));
    co_await reply.get();
    RestResponse response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status attribute is set once an HTTP answer has arrived, whatever its code. A 403 is
    // therefore an ordinary result here, although Qt also counts it as a reply error, and only a
    // request without an answer, such as a refused connection or a timeout, is a transport
    // failure.
    response.transportFailed = !status.isValid();
    response.transportError = reply->errorString();
    response.httpStatus = status.toInt();
    // A body that is empty or not a JSON object gives an empty object, not an error, so callers
    // can look up keys without a check.
    response.json = QJsonDocument::fromJson(reply->readAll()).object();
    co_return response;
}

} // namespace

// The security rules in firestore.rules, as the Firestore emulator (started with that
// file by scripts/emulators.sh) enforces them on plain REST calls of two real users.
class TestFirestoreRules : public QObject
{
    Q_OBJECT

private:
    // Now in UTC, two minutes or more before the moments when a date stops being today in
    // UTC-12 (12:00 UTC) or becomes today in UTC+14 (10:00 UTC): the emulator's request.time
    // is this computer's clock, so rows computed now see the same days as their writes.
    static QDateTime awayFromDayBoundaries()
    {
        // Polls every five seconds until the clock has left both windows. 09:58:30 UTC is second
        // 35910, which lies between 35880 and 36005, so it waits; from 10:00:05 on it returns. The
        // longest wait is a little over two minutes. Midnight UTC needs no window for the rules:
        // the date that just ended is still today in UTC-12 until noon.
        for (;;) {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            const int second = now.time().msecsSinceStartOfDay() / 1000;
            const auto near = [second](int boundary) {
                // The 120 seconds before a boundary leave time for the writes that follow, and the
                // 5 seconds after it let the change of date pass before dates are computed.
                return second > boundary - 120 && second < boundary + 5;
            };
            if (!near(10 * 3600) && !near(12 * 3600))
                return now;
            QTest::qWait(5000);
        }
    }

    // Declared before the account services, which hold pointers to it and to the secret stores.
    // Members are destroyed in reverse order, so the services go first and do not outlive what
    // they point to.
    QNetworkAccessManager m_network;
    // One store for each account, so that the credentials of the second sign-up cannot replace
    // those of the first.
    InMemorySecretStore m_ownerSecrets;
    InMemorySecretStore m_otherSecrets;
    std::unique_ptr<FirebaseAccountService> m_ownerAccounts;
    std::unique_ptr<FirebaseAccountService> m_otherAccounts;
    // The owner's user id, which takes the place of "{uid}" in the table's paths. The other
    // account's id is not kept, because the tests only need its token to reach into the owner's
    // tree.
    QString m_owner;
    QString m_ownerToken;
    QString m_otherToken;

    // The full resource name that the body of a commit needs to identify its document, as opposed
    // to the URL used by PATCH, GET and DELETE. `path` is relative to the documents root and has
    // no leading slash.
    static QString documentName(const QString &path)
    {
        const CloudConfig config = EmulatorSupport::config();
        return QStringLiteral("projects/%1/databases/(default)/documents/%2")
            .arg(config.projectId, path);
    }

    // Adds the caller's ID token as a bearer token, so that the rules see that user as the author
    // of the request. For Nobody the token is empty and the header is left out altogether, which
    // makes the request unauthenticated rather than one with a malformed token.
    QNetworkRequest requestFor(Caller caller, QUrl url) const
    {
        QNetworkRequest request(url);
        const QString token = caller == Caller::Owner       ? m_ownerToken
                              : caller == Caller::OtherUser ? m_otherToken
                                                            : QString();
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        return request;
    }

    // `path` must come without a leading slash, as the separator is added here.
    QUrl documentUrl(const QString &path) const
    {
        QUrl url = EmulatorSupport::config().firestoreDocumentsUrl();
        url.setPath(url.path() + QLatin1Char('/') + path);
        return url;
    }

    // PATCH with an update mask when `mask` is given; a commit with a server-time
    // transform of `stampField`; or GET / DELETE.
    RestResponse call(Caller caller, const QByteArray &method, const QString &path,
                      const QJsonObject &fields, const QStringList &mask, const QString &stampField)
    {
        // "COMMIT" is this helper's own word and no HTTP verb: it stands for a POST to the
        // ":commit" method. A plain PATCH cannot ask for the server's time, so rows that need a
        // real stamp go this way.
        if (method == "COMMIT") {
            QJsonObject write{
                {QStringLiteral("update"), QJsonObject{{QStringLiteral("name"), documentName(path)},
                                                       {QStringLiteral("fields"), fields}}},
                {QStringLiteral("updateTransforms"),
                 QJsonArray{QJsonObject{
                     {QStringLiteral("fieldPath"), stampField},
                     {QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME")}}}}};
            // Without a mask the write replaces the whole document. With one, only the named
            // fields change, and a field that is named but missing from `fields` is removed.
            if (!mask.isEmpty())
                write.insert(
                    QStringLiteral("updateMask"),
                    QJsonObject{{QStringLiteral("fieldPaths"), QJsonArray::fromStringList(mask)}});
            QUrl url = EmulatorSupport::config().firestoreDocumentsUrl();
            url.setPath(url.path() + QStringLiteral(":commit"));
            const QJsonObject body{{QStringLiteral("writes"), QJsonArray{write}}};
            return QCoro::waitFor(exchange(&m_network, requestFor(caller, url), "POST",
                                           QJsonDocument(body).toJson(QJsonDocument::Compact)));
        }
        QUrl url = documentUrl(path);
        QByteArray body;
        if (method == "PATCH") {
            QUrlQuery query;
            // One query item per field, as the API takes a repeated parameter. An empty mask
            // leaves the query empty, and the PATCH then replaces the whole document.
            for (const QString &field : mask)
                query.addQueryItem(QStringLiteral("updateMask.fieldPaths"), field);
            url.setQuery(query);
            body = QJsonDocument(QJsonObject{{QStringLiteral("fields"), fields}})
                       .toJson(QJsonDocument::Compact);
        }
        // GET and DELETE arrive here with an empty body; they ignore `fields` and `mask`, and only
        // a commit uses `stampField`. waitFor runs an event loop until the reply is in, so tests
        // can read as plain sequential code.
        return QCoro::waitFor(exchange(&m_network, requestFor(caller, url), method, body));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Moves the standard writable locations to test directories. It comes before the account
        // services are created, so that nothing they might store there lands among the user's real
        // files.
        QStandardPaths::setTestModeEnabled(true);
        TARNWICK_REQUIRE_EMULATORS();
        m_ownerAccounts = std::make_unique<FirebaseAccountService>(&m_network, &m_ownerSecrets,
                                                                   EmulatorSupport::config());
        m_otherAccounts = std::make_unique<FirebaseAccountService>(&m_network, &m_otherSecrets,
                                                                   EmulatorSupport::config());
        m_ownerAccounts->startCloudServices();
        m_otherAccounts->startCloudServices();
        // The id is needed for the paths of all later tests. When a check fails in this slot, Qt
        // Test does not go on to the test functions, so they do not run with an empty id or token.
        m_owner = EmulatorSupport::signUpNewAccount(m_ownerAccounts.get(), QStringLiteral("owner"));
        QVERIFY(!m_owner.isEmpty());
        QVERIFY(!EmulatorSupport::signUpNewAccount(m_otherAccounts.get(), QStringLiteral("other"))
                     .isEmpty());
        // Both tokens are fetched once and reused for all requests of the run. The error and the
        // text are checked separately, because an empty token would silently turn a signed-in
        // caller into Nobody.
        const AccountService::IdToken ownerToken = QCoro::waitFor(m_ownerAccounts->freshIdToken());
        const AccountService::IdToken otherToken = QCoro::waitFor(m_otherAccounts->freshIdToken());
        QVERIFY(!ownerToken.error && !ownerToken.token.isEmpty());
        QVERIFY(!otherToken.error && !otherToken.token.isEmpty());
        m_ownerToken = ownerToken.token;
        m_otherToken = otherToken.token;
    }

    // Paths are below the owner's document ("{uid}" stands for the owner); each row starts
    // with its path deleted, and `seed` (when not empty) written first as an administrator.
    void enforcesOwnershipAndServerStamp_data()
    {
        // Each row streams its values in the order of these columns, and the test fetches them by
        // these names, so a change here has to be made in both places.
        QTest::addColumn<Caller>("caller");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("seed");
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QStringList>("mask");
        QTest::addColumn<QString>("stampField");
        QTest::addColumn<int>("status");

        // The rows run within seconds of this: no day boundary of UTC-12 or UTC+14 falls
        // between here and their writes.
        const QDateTime now = awayFromDayBoundaries();
        const QDate today = now.date();
        // The earliest and latest dates that are today somewhere. At 11:00 UTC on 5 March, UTC-12
        // has 23:00 on 4 March and UTC+14 has 01:00 on 6 March, so three dates are current at
        // once. At 15:00 UTC the western date is 5 March as well, and its row then repeats the one
        // for today.
        const QDate westToday = now.addSecs(-12 * 3600).date();
        const QDate eastToday = now.addSecs(14 * 3600).date();
        // Year, month and day are separate path segments: the year is a document, the month a
        // collection below it and the day a document in that. The format can be replaced to build
        // malformed dates; text in single quotes is copied as it stands.
        const auto dayPath = [](const QDate &day, const char *format = "yyyy/MM/dd") {
            return QStringLiteral("Users/{uid}/GoalCompletionDates/") +
                   day.toString(QString::fromLatin1(format));
        };
        const QString user = QStringLiteral("Users/{uid}");
        const QString day = dayPath(today);
        const auto site = [](const char *host) {
            return QStringLiteral("Users/{uid}/BlockedWebsites/") + QString::fromLatin1(host);
        };
        // "updatedAt" is left out on purpose: commits get it from the transform, and a PATCH with
        // this mask writes a record without it.
        const QStringList recordMask{QStringLiteral("goals"), QStringLiteral("allGoalsComplete")};
        const QStringList completeMask{QStringLiteral("allGoalsComplete")};
        const QJsonObject none;
        const QJsonObject record = dayRecordFields(true);
        const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
        // A record as an earlier write would have left it: goal open, flag false, stamp one hour
        // old. It serves as a seed, which is written as an administrator and so may hold a stamp
        // that the owner could not write.
        QJsonObject stampedRecord = dayRecordFields(false);
        stampedRecord.insert(QStringLiteral("updatedAt"), timestampValue(hourAgo));
        QJsonObject backDated = record;
        backDated.insert(QStringLiteral("updatedAt"), timestampValue(hourAgo));
        // Close to the true time, but read from the client's clock before the request is sent. Its
        // row shows that a nearly right time is refused too, and not just one that is an hour old.
        QJsonObject clientNow = record;
        clientNow.insert(QStringLiteral("updatedAt"),
                         timestampValue(QDateTime::currentDateTimeUtc()));
        QJsonObject stampAsText = record;
        stampAsText.insert(QStringLiteral("updatedAt"), stringValue(QStringLiteral("now")));
        QJsonObject otherSoftware = record;
        otherSoftware.insert(QStringLiteral("mood"), stringValue(QStringLiteral("calm")));
        const QJsonObject siteFields{{QStringLiteral("addedAt"), timestampValue(hourAgo)}};
        const QStringList noMask;
        const QString noStamp;
        const QString updatedAt = QStringLiteral("updatedAt");

        // The owner's day records: stamped with the request time, on a day of this moment.
        QTest::newRow("own day record: create stamped with the request time")
            << Caller::Owner << QByteArray("COMMIT") << day << none << record << recordMask
            << updatedAt << 200;
        QTest::newRow("own day record: restamp an old record with the request time")
            << Caller::Owner << QByteArray("COMMIT") << day << stampedRecord << record << recordMask
            << updatedAt << 200;
        // Written without a mask, since `recordMask` would drop the additional "mood" field and
        // the row would no longer show that unknown fields are accepted.
        QTest::newRow("own day record: other software's fields, stamped")
            << Caller::Owner << QByteArray("COMMIT") << day << none << otherSoftware << noMask
            << updatedAt << 200;
        QTest::newRow("own day record: the date in UTC+14")
            << Caller::Owner << QByteArray("COMMIT") << dayPath(eastToday) << none << record
            << recordMask << updatedAt << 200;
        QTest::newRow("own day record: the date in UTC-12")
            << Caller::Owner << QByteArray("COMMIT") << dayPath(westToday) << none << record
            << recordMask << updatedAt << 200;
        QTest::newRow("own day record: read") << Caller::Owner << QByteArray("GET") << day
                                              << stampedRecord << none << noMask << noStamp << 200;
        // Reading is not tied to the current date, and neither is deleting: the row for deleting
        // an old day uses the same date, the day before the western one, on which a write is
        // refused further down.
        QTest::newRow("own day record: read an old day")
            << Caller::Owner << QByteArray("GET") << dayPath(today.addYears(-1)) << stampedRecord
            << none << noMask << noStamp << 200;
        QTest::newRow("own day record: delete")
            << Caller::Owner << QByteArray("DELETE") << day << stampedRecord << none << noMask
            << noStamp << 200;
        QTest::newRow("own day record: delete an old day")
            << Caller::Owner << QByteArray("DELETE") << dayPath(westToday.addDays(-1))
            << stampedRecord << none << noMask << noStamp << 200;

        // Days that are not the date of this moment anywhere, or not dates.
        QTest::newRow("own day record: tomorrow beyond UTC+14")
            << Caller::Owner << QByteArray("COMMIT") << dayPath(eastToday.addDays(1)) << none
            << record << recordMask << updatedAt << 403;
        QTest::newRow("own day record: yesterday beyond UTC-12")
            << Caller::Owner << QByteArray("COMMIT") << dayPath(westToday.addDays(-1)) << none
            << record << recordMask << updatedAt << 403;
        QTest::newRow("own day record: update yesterday beyond UTC-12")
            << Caller::Owner << QByteArray("COMMIT") << dayPath(westToday.addDays(-1))
            << stampedRecord << record << completeMask << updatedAt << 403;
        QTest::newRow("own day record: next year")
            << Caller::Owner << QByteArray("COMMIT") << dayPath(today.addYears(1)) << none << record
            << recordMask << updatedAt << 403;
        // The quoted part replaces month and day, giving for example 2026/02/30. The year stays
        // the current one, so the impossible day is what the row is about.
        QTest::newRow("own day record: February 30")
            << Caller::Owner << QByteArray("COMMIT") << dayPath(today, "yyyy/'02/30'") << none
            << record << recordMask << updatedAt << 403;
        QTest::newRow("own day record: month 13")
            << Caller::Owner << QByteArray("COMMIT") << dayPath(today, "yyyy/'13'/dd") << none
            << record << recordMask << updatedAt << 403;
        QTest::newRow("own day record: day not a number")
            << Caller::Owner << QByteArray("COMMIT") << dayPath(today, "yyyy/MM/'1x'") << none
            << record << recordMask << updatedAt << 403;
        QTest::newRow("own day record: two-digit year")
            << Caller::Owner << QByteArray("COMMIT") << dayPath(today, "yy/MM/dd") << none << record
            << recordMask << updatedAt << 403;
        // The 0 is no format letter and is copied, so day 05 becomes "005": the right number, but
        // one digit too long.
        QTest::newRow("own day record: three-digit day")
            << Caller::Owner << QByteArray("COMMIT") << dayPath(today, "yyyy/MM/0dd") << none
            << record << recordMask << updatedAt << 403;

        // Writes of today's record without the request time as updatedAt.
        QTest::newRow("own day record: create without updatedAt")
            << Caller::Owner << QByteArray("PATCH") << day << none << record << recordMask
            << noStamp << 403;
        QTest::newRow("own day record: update leaving an old updatedAt alone")
            << Caller::Owner << QByteArray("PATCH") << day << stampedRecord << record
            << completeMask << noStamp << 403;
        // With no mask the PATCH replaces the document, so the seeded "updatedAt" disappears along
        // with the old fields.
        QTest::newRow("own day record: replace without updatedAt")
            << Caller::Owner << QByteArray("PATCH") << day << stampedRecord << record << noMask
            << noStamp << 403;
        QTest::newRow("own day record: create with the client's time")
            << Caller::Owner << QByteArray("PATCH") << day << none << clientNow << noMask << noStamp
            << 403;
        QTest::newRow("own day record: create back-dated")
            << Caller::Owner << QByteArray("PATCH") << day << none << backDated << noMask << noStamp
            << 403;
        QTest::newRow("own day record: update back-dated")
            << Caller::Owner << QByteArray("PATCH") << day << record << backDated << noMask
            << noStamp << 403;
        // The mask names "updatedAt" alone, so the goal and the flag keep their matching seeded
        // values and only the stamp, moved from 60 to 61 minutes ago, is on trial.
        QTest::newRow("own day record: move an old updatedAt back")
            << Caller::Owner << QByteArray("PATCH") << day << stampedRecord
            << QJsonObject{{updatedAt, timestampValue(hourAgo.addSecs(-60))}}
            << QStringList{updatedAt} << noStamp << 403;
        QTest::newRow("own day record: updatedAt as text")
            << Caller::Owner << QByteArray("PATCH") << day << none << stampAsText << noMask
            << noStamp << 403;
        // The server's time does go into the record, but under another name, and "updatedAt" stays
        // missing.
        QTest::newRow("own day record: a stamp on another field")
            << Caller::Owner << QByteArray("COMMIT") << day << none << record << recordMask
            << QStringLiteral("stampedAt") << 403;

        // What a record may say: the flag agrees with the goals, within the bounds.
        QTest::newRow("own day record: the flag over an open goal")
            << Caller::Owner << QByteArray("COMMIT") << day << none << recordOf(3, 2, true)
            << recordMask << updatedAt << 403;
        QTest::newRow("own day record: the flag over goals all open")
            << Caller::Owner << QByteArray("COMMIT") << day << none << recordOf(2, 0, true)
            << recordMask << updatedAt << 403;
        // An empty list counts as not complete, although "all of none" would be true in plain
        // logic. The next row shows that the same empty list is accepted with a false flag.
        QTest::newRow("own day record: the flag over no goals")
            << Caller::Owner << QByteArray("COMMIT") << day << none << recordOf(0, 0, true)
            << recordMask << updatedAt << 403;
        QTest::newRow("own day record: no goals, not complete")
            << Caller::Owner << QByteArray("COMMIT") << day << none << recordOf(0, 0, false)
            << recordMask << updatedAt << 200;
        // The request carries only the flag. It is refused because the document that would result
        // has one ticked goal and one open goal under a true flag, so the rules have to look at
        // the merged record and not just at the fields sent.
        QTest::newRow("own day record: the flag alone over open goals")
            << Caller::Owner << QByteArray("COMMIT") << day << recordOf(2, 1, false)
            << QJsonObject{{QStringLiteral("allGoalsComplete"), boolValue(true)}} << completeMask
            << updatedAt << 403;
        QTest::newRow("own day record: the flag as text")
            << Caller::Owner << QByteArray("COMMIT") << day << none
            << QJsonObject{{QStringLiteral("allGoalsComplete"),
                            stringValue(QStringLiteral("true"))}}
            << noMask << updatedAt << 403;
        // 30 goals is the largest accepted list. The row after it opens only the last goal, index
        // 29, and so shows that the check reaches the end of a full list.
        QTest::newRow("own day record: 30 goals done")
            << Caller::Owner << QByteArray("COMMIT") << day << none << recordOf(30, 30, true)
            << recordMask << updatedAt << 200;
        QTest::newRow("own day record: 30 goals, the last one open")
            << Caller::Owner << QByteArray("COMMIT") << day << none << recordOf(30, 29, true)
            << recordMask << updatedAt << 403;
        QTest::newRow("own day record: 30 goals open")
            << Caller::Owner << QByteArray("COMMIT") << day << none << recordOf(30, 0, false)
            << recordMask << updatedAt << 200;
        QTest::newRow("own day record: 31 goals done")
            << Caller::Owner << QByteArray("COMMIT") << day << none << recordOf(31, 31, true)
            << recordMask << updatedAt << 403;
        // Refused with a false flag as well, so the limit on the count does not depend on the
        // record claiming to be complete.
        QTest::newRow("own day record: 31 goals open")
            << Caller::Owner << QByteArray("COMMIT") << day << none << recordOf(31, 0, false)
            << recordMask << updatedAt << 403;
        QTest::newRow("own day record: a 200-character title")
            << Caller::Owner << QByteArray("COMMIT") << day << none << recordOf(1, 1, true, 200)
            << recordMask << updatedAt << 200;
        QTest::newRow("own day record: a 201-character title")
            << Caller::Owner << QByteArray("COMMIT") << day << none << recordOf(1, 1, true, 201)
            << recordMask << updatedAt << 403;
        // The title limit also holds where the flag is false and no goal is ticked, just as the
        // limit on the number of goals does.
        QTest::newRow("own day record: an open goal's 201-character title")
            << Caller::Owner << QByteArray("COMMIT") << day << none << recordOf(2, 0, false, 201)
            << recordMask << updatedAt << 403;

        // The site list's version moves forward by one integer at a time.
        const QStringList versionMask{QStringLiteral("sitesVersion")};
        const qint64 largest = std::numeric_limits<qint64>::max();
        // No seed, so the document does not exist yet and its version has to begin at 1; the next
        // row begins at 2 and is refused. `versionMask` keeps the empty "dailyGoals" of the helper
        // out of these writes.
        QTest::newRow("own user document: the first version")
            << Caller::Owner << QByteArray("PATCH") << user << none
            << versionFields(integerValue(1)) << versionMask << noStamp << 200;
        QTest::newRow("own user document: a first version of 2")
            << Caller::Owner << QByteArray("PATCH") << user << none
            << versionFields(integerValue(2)) << versionMask << noStamp << 403;
        QTest::newRow("own user document: the next version")
            << Caller::Owner << QByteArray("PATCH") << user << versionFields(integerValue(3))
            << versionFields(integerValue(4)) << versionMask << noStamp << 200;
        QTest::newRow("own user document: the version set back")
            << Caller::Owner << QByteArray("PATCH") << user << versionFields(integerValue(3))
            << versionFields(integerValue(2)) << versionMask << noStamp << 403;
        // A jump to the largest integer would leave no next version to move to, so later changes
        // to the list would be shut out.
        QTest::newRow("own user document: the version skips ahead")
            << Caller::Owner << QByteArray("PATCH") << user << versionFields(integerValue(3))
            << versionFields(integerValue(largest)) << versionMask << noStamp << 403;
        QTest::newRow("own user document: the next version as a double")
            << Caller::Owner << QByteArray("PATCH") << user << versionFields(integerValue(3))
            << versionFields(doubleValue(4)) << versionMask << noStamp << 403;
        // 3 and 3.0 are equal as numbers, so this row fails only if the type is compared too.
        QTest::newRow("own user document: the same version as a double")
            << Caller::Owner << QByteArray("PATCH") << user << versionFields(integerValue(3))
            << versionFields(doubleValue(3)) << versionMask << noStamp << 403;
        // 2.5 to 3.5 is a step of exactly one, which shows that the step alone is not enough: the
        // new version must be an integer.
        QTest::newRow("own user document: a fraction moved on by one")
            << Caller::Owner << QByteArray("PATCH") << user << versionFields(doubleValue(2.5))
            << versionFields(doubleValue(3.5)) << versionMask << noStamp << 403;
        // A stored version that is not an integer is treated as if there were none, so a document
        // holding 2.5 can be brought back into order by writing 1.
        QTest::newRow("own user document: a fraction starts over at 1")
            << Caller::Owner << QByteArray("PATCH") << user << versionFields(doubleValue(2.5))
            << versionFields(integerValue(1)) << versionMask << noStamp << 200;
        // The mask names "sitesVersion" while the body has no fields, which asks Firestore to
        // delete that field. Were this allowed, the count could start again at 1.
        QTest::newRow("own user document: the version taken away")
            << Caller::Owner << QByteArray("PATCH") << user << versionFields(integerValue(3))
            << none << versionMask << noStamp << 403;
        QTest::newRow("own user document: daily goals leave the version alone")
            << Caller::Owner << QByteArray("PATCH") << user << versionFields(integerValue(3))
            << dailyGoalsFields() << QStringList{QStringLiteral("dailyGoals")} << noStamp << 200;
        // An odd stored version does not block other writes: the mask leaves 2.5 untouched and
        // only the goals change.
        QTest::newRow("own user document: daily goals beside a fraction")
            << Caller::Owner << QByteArray("PATCH") << user << versionFields(doubleValue(2.5))
            << dailyGoalsFields() << QStringList{QStringLiteral("dailyGoals")} << noStamp << 200;

        // The rest of the owner's tree.
        QTest::newRow("own user document: write daily goals")
            << Caller::Owner << QByteArray("PATCH") << user << none << dailyGoalsFields()
            << QStringList{QStringLiteral("dailyGoals")} << noStamp << 200;
        QTest::newRow("own user document: read")
            << Caller::Owner << QByteArray("GET") << user << dailyGoalsFields() << none << noMask
            << noStamp << 200;
        // The commit has no fields of its own, so the new document consists of the server-set
        // "addedAt" alone.
        QTest::newRow("own blocked site: add stamped")
            << Caller::Owner << QByteArray("COMMIT") << site("example.com") << none << none
            << noMask << QStringLiteral("addedAt") << 200;
        QTest::newRow("own blocked site: read")
            << Caller::Owner << QByteArray("GET") << site("example.org") << siteFields << none
            << noMask << noStamp << 200;
        QTest::newRow("own blocked site: delete")
            << Caller::Owner << QByteArray("DELETE") << site("example.net") << siteFields << none
            << noMask << noStamp << 200;
        QTest::newRow("own year document") << Caller::Owner << QByteArray("PATCH")
                                           << QStringLiteral("Users/{uid}/GoalCompletionDates/2025")
                                           << none << record << noMask << noStamp << 200;
        // As deep as a day record, six path segments, but in another collection. An unstamped
        // write is accepted, so the demands on day records do not spill over to the rest of the
        // tree.
        QTest::newRow("own document four levels down")
            << Caller::Owner << QByteArray("PATCH")
            << QStringLiteral("Users/{uid}/Devices/laptop/Settings/display") << none << record
            << noMask << noStamp << 200;
        // Below a day record the stamp is not checked either: a back-dated "updatedAt" goes
        // through here, while the same fields are refused on the day itself.
        QTest::newRow("own document below a day record")
            << Caller::Owner << QByteArray("PATCH") << day + QStringLiteral("/Notes/first") << none
            << backDated << noMask << noStamp << 200;

        // Another signed-in user.
        QTest::newRow("other user: read user document")
            << Caller::OtherUser << QByteArray("GET") << user << dailyGoalsFields() << none
            << noMask << noStamp << 403;
        QTest::newRow("other user: write user document")
            << Caller::OtherUser << QByteArray("PATCH") << user << dailyGoalsFields()
            << dailyGoalsFields() << noMask << noStamp << 403;
        QTest::newRow("other user: read day record")
            << Caller::OtherUser << QByteArray("GET") << day << record << none << noMask << noStamp
            << 403;
        QTest::newRow("other user: write day record")
            << Caller::OtherUser << QByteArray("PATCH") << day << none << record << noMask
            << noStamp << 403;
        // The same request that the owner's first row makes with success; only the caller differs,
        // so the refusal is due to who is asking.
        QTest::newRow("other user: stamped day record")
            << Caller::OtherUser << QByteArray("COMMIT") << day << none << record << recordMask
            << updatedAt << 403;
        QTest::newRow("other user: delete day record")
            << Caller::OtherUser << QByteArray("DELETE") << day << record << none << noMask
            << noStamp << 403;
        QTest::newRow("other user: read blocked site")
            << Caller::OtherUser << QByteArray("GET") << site("example.com.au") << siteFields
            << none << noMask << noStamp << 403;
        QTest::newRow("other user: write blocked site")
            << Caller::OtherUser << QByteArray("PATCH") << site("example.co.uk") << none
            << siteFields << noMask << noStamp << 403;

        // Nobody signed in.
        QTest::newRow("signed out: read day record") << Caller::Nobody << QByteArray("GET") << day
                                                     << record << none << noMask << noStamp << 403;
        QTest::newRow("signed out: stamped day record")
            << Caller::Nobody << QByteArray("COMMIT") << day << none << record << recordMask
            << updatedAt << 403;
        QTest::newRow("signed out: write user document")
            << Caller::Nobody << QByteArray("PATCH") << user << none << dailyGoalsFields() << noMask
            << noStamp << 403;
    }
    void enforcesOwnershipAndServerStamp()
    {
        QFETCH(Caller, caller);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, seed);
        QFETCH(QJsonObject, fields);
        QFETCH(QStringList, mask);
        QFETCH(QString, stampField);
        QFETCH(int, status);
        path.replace(QStringLiteral("{uid}"), m_owner);
        // Many rows share today's path. Without this, the record left by an earlier row would turn
        // a "create" row into an update, and results would depend on the order of the rows.
        QVERIFY(EmulatorSupport::deleteDocument(path));
        // An empty seed means that the document must not exist. Seeding does not go through
        // `call`, so it can set up states that the rules would refuse.
        if (!seed.isEmpty()) {
            QString error;
            QVERIFY2(EmulatorSupport::putDocument(path, seed, &error), qPrintable(error));
        }

        const RestResponse response = call(caller, method, path, fields, mask, stampField);

        // Checked before the status, which is 0 when no answer came; otherwise an emulator that
        // cannot be reached would be reported as a wrong HTTP code.
        QVERIFY2(!response.transportFailed, qPrintable(response.transportError));
        QVERIFY2(response.httpStatus == status,
                 qPrintable(QStringLiteral("HTTP %1: %2")
                                .arg(response.httpStatus)
                                .arg(QString::fromUtf8(
                                    QJsonDocument(response.json).toJson(QJsonDocument::Compact)))));
        // The status text in the body confirms that a 403 is Firestore's refusal of permission and
        // not just any answer with that code.
        if (status == 403)
            QCOMPARE(response.errorStatus(), QStringLiteral("PERMISSION_DENIED"));
    }

    // The rules take a record of a day that is today somewhere on Earth: tomorrow's, here,
    // from 10:00 UTC on (or yesterday's until 12:00 UTC). Completed today, written with the
    // user's own token, it is no completed day where the day is counted (UTC here); today's
    // record, written the same way, is.
    void aDayCompletedBeforeItBeganHereDoesNotCount()
    {
        const QDateTime now = awayFromDayBoundaries();
        const QDate today = now.date();
        const QDate east = now.addSecs(14 * 3600).date();
        // One of the two dates differs from today at any hour. From 10:00 UTC the eastern date is
        // tomorrow; before that, 12 hours back falls on yesterday. At 09:00 UTC, for example,
        // UTC+14 has 23:00 of the same day and UTC-12 has 21:00 of the day before.
        const QDate otherDay = east != today ? east : now.addSecs(-12 * 3600).date();
        QVERIFY(otherDay != today);
        // Pins the zone in which the lookup counts days, so that "today" below is the UTC date
        // computed above and not that of the computer running the test.
        SystemTimeZone::setForTesting(QTimeZone::utc());
        const QStringList mask{QStringLiteral("goals"), QStringLiteral("allGoalsComplete")};
        FirestoreGoalLookup lookup(m_ownerAccounts.get(),
                                   EmulatorSupport::config().firestoreDocumentsUrl(), &m_network);
        for (const QDate &day : {otherDay, today}) {
            const QString path = QStringLiteral("Users/%1/GoalCompletionDates/%2")
                                     .arg(m_owner, day.toString(u"yyyy/MM/dd"));
            QVERIFY(EmulatorSupport::deleteDocument(path));
            // Both writes have to succeed, which shows that the rules accept either day and that
            // the difference found below comes from the lookup.
            QCOMPARE(call(Caller::Owner, "COMMIT", path, dayRecordFields(true), mask,
                          QStringLiteral("updatedAt"))
                         .httpStatus,
                     200);
            const GoalLookupResult answer = QCoro::waitFor(lookup.fetchGoalsStatus(day));
            // The two records differ only in their date. For the other day the lookup does answer,
            // so `failed` is false, but it says not complete and gives a message; for today it
            // says complete, without a message.
            QCOMPARE(answer.allGoalsComplete, day == today);
            QVERIFY(!answer.failed);
            QCOMPARE(answer.errorMessage.has_value(), day != today);
        }
        SystemTimeZone::setForTesting({});
    }

    // A record the owner stamped through a commit holds the server's time, and so does
    // each later write of it.
    void eachWriteHoldsTheServersTime()
    {
        const QString path =
            QStringLiteral("Users/%1/GoalCompletionDates/%2")
                .arg(m_owner, awayFromDayBoundaries().date().toString(u"yyyy/MM/dd"));
        const QStringList mask{QStringLiteral("goals"), QStringLiteral("allGoalsComplete")};
        // Reads "updatedAt" out of a GET answer. A missing key at any level gives an empty object
        // or string in turn, and so an invalid QDateTime, which the last check catches through
        // isValid.
        const auto stampOf = [](const RestResponse &response) {
            return QDateTime::fromString(response.json.value(QLatin1String("fields"))
                                             .toObject()
                                             .value(QLatin1String("updatedAt"))
                                             .toObject()
                                             .value(QLatin1String("timestampValue"))
                                             .toString(),
                                         Qt::ISODateWithMs);
        };
        QVERIFY(EmulatorSupport::deleteDocument(path));
        // Five seconds of slack before the first write, matched by five after the last one, so
        // that small differences between the two clocks do not fail the test.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-5);

        QCOMPARE(call(Caller::Owner, "COMMIT", path, dayRecordFields(false), mask,
                      QStringLiteral("updatedAt"))
                     .httpStatus,
                 200);
        const RestResponse first = call(Caller::Owner, "GET", path, {}, {}, {});
        // The stamps are compared at millisecond precision, so without a pause two quick commits
        // could appear to carry the same time and the strict "later than" below would fail.
        QTest::qWait(20);
        // The tick and the flag together: the flag alone over an open goal is refused.
        QCOMPARE(call(Caller::Owner, "COMMIT", path, dayRecordFields(true), mask,
                      QStringLiteral("updatedAt"))
                     .httpStatus,
                 200);
        const RestResponse second = call(Caller::Owner, "GET", path, {}, {}, {});

        const QJsonObject fields = second.json.value(QLatin1String("fields")).toObject();
        // Makes sure that the second commit took effect; otherwise the comparison of stamps would
        // say nothing about an update.
        QCOMPARE(fields.value(QLatin1String("allGoalsComplete")).toObject(), boolValue(true));
        const QDateTime firstStamp = stampOf(first);
        const QDateTime secondStamp = stampOf(second);
        // The first stamp must not lie before the test began, the second must be strictly later,
        // and it must not lie in the future. Together these rule out a stamp that is set only when
        // the record is created.
        QVERIFY2(firstStamp.isValid() && firstStamp >= before && secondStamp > firstStamp &&
                     secondStamp <= QDateTime::currentDateTimeUtc().addSecs(5),
                 qPrintable(firstStamp.toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
                            secondStamp.toString(Qt::ISODateWithMs)));
    }
};

// Creates a QCoreApplication, which the network access and waitFor need for their event loops,
// without asking for a display. The moc file is included after it because a Q_OBJECT class
// declared in a .cpp file needs its generated code in the same translation unit.
QTEST_GUILESS_MAIN(TestFirestoreRules)
#include "tst_firestorerules.moc"
