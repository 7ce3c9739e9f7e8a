// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// Times the read an open window makes each minute of a day that did not change, next to one
// GET of the record, and counts its requests (goal: 1 each). Then the tick of the last open
// goal until the day's record is written, next to one commit of the same document with the
// same fields and the server's time, alternating the two in one run.
//
//   bench_goals [RUNS]
//
// Needs the emulators (FIREBASE_AUTH_EMULATOR_HOST and FIRESTORE_EMULATOR_HOST, as
// scripts/emulators.sh start writes them). The account is a new one on the emulator.

#include "EmulatorSupport.h"
#include "InMemorySecretStore.h"
#include "accounts/FirebaseAccountService.h"
#include "cloud/FirestoreClient.h"
#include "cloud/FirestoreValue.h"
#include "goals/DailyGoals.h"
#include "goals/GoalDocumentPath.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double msSince(const QElapsedTimer &started)
{
    return double(started.nsecsElapsed()) / 1e6;
}

// The record as the tick writes it: both goals done.
QJsonObject completeRecord()
{
    QList<QJsonObject> goals;
    for (const QString &title : {QStringLiteral("Run"), QStringLiteral("Read")})
        goals.append({{QStringLiteral("title"), FirestoreValue::string(title)},
                      {QStringLiteral("done"), FirestoreValue::boolean(true)}});
    return {{QStringLiteral("goals"), FirestoreValue::arrayOfMaps(goals)},
            {QStringLiteral("allGoalsComplete"), FirestoreValue::boolean(true)}};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(9, QString::fromLocal8Bit(argv[1]).toInt()) : 15;
    if (const QString why = EmulatorSupport::missingReason(); !why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 2;
    }
    QNetworkAccessManager network;
    InMemorySecretStore secrets;
    const CloudConfig config = EmulatorSupport::config();
    FirebaseAccountService accounts(&network, &secrets, config);
    accounts.startCloudServices();
    const QString uid = EmulatorSupport::signUpNewAccount(&accounts, QStringLiteral("bench"));
    if (uid.isEmpty())
        return 2;
    FirestoreClient client(&accounts, config.firestoreDocumentsUrl(), &network);
    DailyGoals goals(&accounts, &client);
    const QDate day = QDate::currentDate();
    const QString recordPath = goalDocumentPath(uid, day);
    if (!QCoro::waitFor(goals.load(day)).isEmpty() ||
        !QCoro::waitFor(goals.add(QStringLiteral("Run"))).isEmpty() ||
        !QCoro::waitFor(goals.add(QStringLiteral("Read"))).isEmpty() ||
        !QCoro::waitFor(goals.setDone(0, true)).isEmpty()) {
        std::fprintf(stderr, "setting up the goals failed: %s\n", qPrintable(goals.errorText()));
        return 2;
    }

    int requests = 0;
    QObject::connect(&network, &QNetworkAccessManager::finished, [&](QNetworkReply *reply) {
        if (reply->url().path().contains(QLatin1String("/documents")))
            ++requests;
    });
    QList<double> reads;
    QList<double> gets;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer started;
        started.start();
        QCoro::waitFor(goals.readRecordAgain());
        reads.append(msSince(started));
        started.restart();
        if (!QCoro::waitFor(client.getDocument(recordPath)).ok())
            return 1;
        gets.append(msSince(started));
    }
    std::printf("a window's read of an unchanged day: %.2f ms, %.2f requests (goal: 1)\n",
                median(reads), double(requests - runs) / runs);
    std::printf("one GET of the record:              %.2f ms\n", median(gets));

    QList<double> ticks;
    QList<double> patches;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer started;
        started.start();
        const QString ticked = QCoro::waitFor(goals.setDone(1, true));
        ticks.append(msSince(started));
        const QString unticked = QCoro::waitFor(goals.setDone(1, false));

        started.restart();
        // One write of the same fields, stamped with the server's time as the rules ask.
        FirestoreClient::Write write;
        write.documentPath = recordPath;
        write.fields = completeRecord();
        write.updateMask = {QStringLiteral("goals"), QStringLiteral("allGoalsComplete")};
        write.serverTimeFields = {QStringLiteral("updatedAt")};
        const FirestoreClient::Result patched = QCoro::waitFor(client.commit({write}));
        patches.append(msSince(started));
        if (!ticked.isEmpty() || !unticked.isEmpty() || !patched.ok()) {
            std::fprintf(stderr, "a write failed: %s%s%s\n", qPrintable(ticked),
                         qPrintable(unticked), qPrintable(patched.errorText));
            return 1;
        }
        // The model's rows stay as its own writes left them: the commit wrote the same.
        const QString reset = QCoro::waitFor(goals.setDone(1, false));
        if (!reset.isEmpty())
            return 1;
    }
    const double tick = median(ticks);
    const double patch = median(patches);
    std::printf("last goal ticked to record written: %.2f ms (median of %d)\n", tick, runs);
    std::printf("one commit of the same document:    %.2f ms\n", patch);
    std::printf("ratio %.2f (goal <= 1.20)\n", tick / patch);

    return 0;
}
