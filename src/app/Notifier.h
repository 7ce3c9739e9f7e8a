// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "NoticeDecision.h"
#include "NoticeMemory.h"

#include <QCoroTask>
#include <QObject>

class AppServices;
class NotificationService;

// Says what NoticeDecision calls for through the notification service, and keeps what it
// said in the shared memory, so that no other Tarnwick process says it again.
class Notifier : public QObject
{
    Q_OBJECT
public:
    // Both outlive the notifier.
    Notifier(NotificationService *service, NoticeMemory *memory, QObject *parent = nullptr);

    // How an offer to unblock is posted: by this process (which then hears the user's
    // answer), or by another that outlives it (the background check starts one).
    enum class Offer { Here, Elsewhere };

    // The facts as the services hold them after a pass (or now), with what could not be
    // saved; changedHere as the caller knows it.
    static NoticeDecision::Facts factsOf(AppServices &services, const QStringList &notSaved);

    // All steps at once, each one call. True when an offer to unblock is new and was noted
    // for the process `Elsewhere` to post.
    QCoro::Task<bool> tell(NoticeDecision::Facts facts, Offer offer);
    // Posts the offer noted as said, replacing the last one; its id, 0 when it failed.
    QCoro::Task<quint32> postOffer(int sites);

Q_SIGNALS:
    // The user chose Unblock on an offer this process posted.
    void unblockChosen();

private:
    QCoro::Task<> apply(NoticeDecision::Step step, Offer offer, bool *offerElsewhere);
    void onAction(quint32 id, const QString &action);

    NotificationService *m_service;
    NoticeMemory *m_memory;
};
