// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// Times a daily pass that first syncs with a cloud list of 10,000 sites (all listed here
// already, so the sync changes nothing) next to the same pass without a cloud list, the
// two alternated in one run, and counts the sync's requests: an unchanged list is one read
// of its version (goal: 1 request, under 2x the pass without a cloud list). Before that,
// once: the first pass of a computer that has none of the 10,000 sites yet.
//
//   bench_sync [RUNS]
//
// Needs the emulators (FIREBASE_AUTH_EMULATOR_HOST and FIRESTORE_EMULATOR_HOST, as
// scripts/emulators.sh start writes them). The account is a new one on the emulator. The
// hosts runs go to a stand-in that succeeds at once: the helper is timed by
// bench_hosts_helper.

#include "EmulatorSupport.h"
#include "InMemorySecretStore.h"
#include "accounts/FirebaseAccountService.h"
#include "blocking/BlockList.h"
#include "blocking/HostsRunQueue.h"
#include "blocking/SiteBlocker.h"
#include "blocking/SiteListSync.h"
#include "cloud/FirestoreClient.h"
#include "cloud/FirestoreValue.h"
#include "goals/DailyCycle.h"
#include "goals/FirestoreGoalLookup.h"
#include "goals/GoalDocumentPath.h"
#include "storage/JsonPreferencesStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int siteCount = 10000;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double msSince(const QElapsedTimer &started)
{
    return double(started.nsecsElapsed()) / 1e6;
}

// Counts the list requests of the account's site list.
class CountingNetwork : public QNetworkAccessManager
{
public:
    int listRequests = 0;
    int requests = 0;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *body) override
    {
        ++requests;
        // The list is read with queries of up to SiteListSync::pageSize documents.
        if (request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == "POST" &&
            request.url().path().endsWith(QLatin1String(":runQuery")))
            ++listRequests;
        return QNetworkAccessManager::createRequest(op, request, body);
    }
};

class InstantBlocker : public SiteBlocker
{
public:
    int runs = 0;

    QCoro::Task<HostsRunResult> blockWebsites(QStringList) override { co_return succeeded(); }
    QCoro::Task<HostsRunResult> unblockWebsites(QStringList) override { co_return succeeded(); }

private:
    HostsRunResult succeeded()
    {
        ++runs;
        HostsRunResult result;
        result.ok = true;
        return result;
    }
};

// The pass prints its decision lines; they would bury the results.
class QuietStdout
{
public:
    QuietStdout() : m_saved(dup(STDOUT_FILENO))
    {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }
    QuietStdout(const QuietStdout &) = delete;
    QuietStdout &operator=(const QuietStdout &) = delete;

private:
    int m_saved;
};

QList<FirestoreClient::Write> siteWrites(const QString &uid, int from, int to)
{
    QList<FirestoreClient::Write> writes;
    for (int i = from; i < to; ++i) {
        FirestoreClient::Write write;
        write.documentPath = QStringLiteral("Users/%1/BlockedWebsites/site%2.example")
                                 .arg(uid)
                                 .arg(i, 4, 10, QLatin1Char('0'));
        write.serverTimeFields = {QStringLiteral("addedAt")};
        writes.append(write);
    }
    return writes;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The first sync names every site it brought in.
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*.info=false"));
    const int runs = argc > 1 ? std::max(5, QString::fromLocal8Bit(argv[1]).toInt()) : 11;
    if (const QString why = EmulatorSupport::missingReason(); !why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 2;
    }
    CountingNetwork network;
    InMemorySecretStore secrets;
    const CloudConfig config = EmulatorSupport::config();
    FirebaseAccountService accounts(&network, &secrets, config);
    accounts.startCloudServices();
    const QString uid = EmulatorSupport::signUpNewAccount(&accounts, QStringLiteral("bench"));
    if (uid.isEmpty())
        return 2;
    FirestoreClient client(&accounts, config.firestoreDocumentsUrl(), &network);
    for (int from = 0; from < siteCount; from += SiteListSync::writesPerCommit) {
        const FirestoreClient::Result written = QCoro::waitFor(client.commit(
            siteWrites(uid, from, std::min(siteCount, from + SiteListSync::writesPerCommit))));
        if (!written.ok()) {
            std::fprintf(stderr, "writing the cloud list failed: %s\n",
                         qPrintable(written.errorText));
            return 2;
        }
    }
    // Goals not complete today: each pass keeps the list blocked.
    if (!EmulatorSupport::putDocument(
            goalDocumentPath(uid, QDate::currentDate()),
            {{QStringLiteral("allGoalsComplete"), FirestoreValue::boolean(false)}}))
        return 2;

    QTemporaryDir dir;
    JsonPreferencesStore preferences(dir.filePath(QStringLiteral("preferences.json")));
    InstantBlocker blocker;
    HostsRunQueue queue(&blocker);
    BlockList list(&preferences, &queue);
    FirestoreGoalLookup lookup(&accounts, &client);
    DailyCycle cycle(&lookup, &list, &queue, &preferences);
    SiteListSync sync(&accounts, &client, &list, &preferences);

    QList<double> withList;
    QList<double> without;
    QList<int> listRequests;
    QList<int> syncRequests;
    double firstMs = 0;
    int firstRequests = 0;
    int firstRuns = 0;
    DailyCycle::PassOutcome failed;
    {
        const QuietStdout quiet;
        cycle.setSiteSync(&sync);
        QElapsedTimer started;
        started.start();
        const DailyCycle::PassOutcome first = QCoro::waitFor(cycle.runPass(false));
        firstMs = msSince(started);
        firstRequests = network.listRequests;
        firstRuns = blocker.runs;
        if (!first.lookupError.isEmpty() || !first.runError.isEmpty())
            failed = first;

        for (int run = 0; run < runs && failed.lookupError.isEmpty() && failed.runError.isEmpty();
             ++run) {
            cycle.setSiteSync(nullptr);
            network.requests = 0;
            started.restart();
            const DailyCycle::PassOutcome reference = QCoro::waitFor(cycle.runPass(false));
            without.append(msSince(started));
            const int referenceRequests = network.requests;

            cycle.setSiteSync(&sync);
            network.listRequests = 0;
            network.requests = 0;
            started.restart();
            const DailyCycle::PassOutcome synced = QCoro::waitFor(cycle.runPass(false));
            withList.append(msSince(started));
            listRequests.append(network.listRequests);
            syncRequests.append(network.requests - referenceRequests);
            if (!reference.lookupError.isEmpty())
                failed = reference;
            if (!synced.lookupError.isEmpty())
                failed = synced;
        }
    }
    if (!failed.lookupError.isEmpty() || !failed.runError.isEmpty() || list.count() != siteCount ||
        !sync.errorText().isEmpty()) {
        std::fprintf(stderr, "a pass failed: %s%s%s (%d sites listed)\n",
                     qPrintable(failed.lookupError), qPrintable(failed.runError),
                     qPrintable(sync.errorText()), list.count());
        return 1;
    }
    const double withMs = median(withList);
    const double withoutMs = median(without);
    const int requests = *std::max_element(listRequests.cbegin(), listRequests.cend());
    std::printf("first pass, %d cloud sites brought in: %.2f ms, %d list requests, %d hosts "
                "run(s)\n",
                siteCount, firstMs, firstRequests, firstRuns);
    std::printf("pass with a %d-site cloud list:      %.2f ms (median of %d)\n", siteCount, withMs,
                runs);
    std::printf("same pass without a cloud list:      %.2f ms\n", withoutMs);
    std::printf("ratio %.2f\n", withMs / withoutMs);
    std::printf("list pages read per pass: %d (the list is read only when its version changed)\n",
                requests);
    std::printf("the sync's requests per pass: %d (goal: 1); ratio goal: under 2\n",
                *std::max_element(syncRequests.cbegin(), syncRequests.cend()));
    return 0;
}
