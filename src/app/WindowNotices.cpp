// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowNotices.h"

#include "AppServices.h"

#include <QPointer>

WindowNotices::WindowNotices(AppServices &services, QObject *parent)
    : QObject(parent), m_services(services),
      m_notifier(&services.notifications(), &services.noticeMemory())
{
    start();
}

WindowNotices::~WindowNotices()
{
    // Nobody hears the offer's answer once this process ends: the next check offers again.
    if (m_offeredHere)
        m_services.noticeMemory().forget(NoticeDecision::Kind::GoalsDone);
}

QCoro::Task<> WindowNotices::start()
{
    QPointer<WindowNotices> self(this);
    const bool present = co_await m_services.notifications().available();
    if (!self || !present)
        co_return;
    DailyCycle &cycle = m_services.dailyCycle();
    // A notification carries the question: a pass nobody here asked for (another
    // computer's tick, a timer) no longer raises the administrator's prompt by itself.
    cycle.setUnaskedUnblockWithheld(true);
    connect(&cycle, &DailyCycle::passFinished, this, &WindowNotices::tell);
    connect(&m_services.dailyGoals(), &DailyGoals::droppedTextChanged, this, &WindowNotices::tell);
    connect(&m_services.dailyGoals(), &DailyGoals::completenessChanged, this,
            [this] { m_changedHere = true; });
    // The same pass as Sync, which unblocks when the goals are complete.
    connect(&m_notifier, &Notifier::unblockChosen, &cycle, &DailyCycle::syncGoals);
    co_await tell();
}

QCoro::Task<> WindowNotices::tell()
{
    QPointer<WindowNotices> self(this);
    const QString dropped = m_services.dailyGoals().droppedText();
    NoticeDecision::Facts facts = Notifier::factsOf(
        m_services, dropped.isEmpty() ? QStringList() : dropped.split(QLatin1Char('\n')));
    facts.changedHere = m_changedHere;
    m_changedHere = false;
    const bool offers = facts.unblockWaits;
    co_await m_notifier.tell(facts, Notifier::Offer::Here);
    if (self)
        m_offeredHere = offers;
}
