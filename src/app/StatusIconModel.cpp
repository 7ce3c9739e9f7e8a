// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatusIconModel.h"

#include "accounts/AuthenticationViewModel.h"
#include "blocking/BlockList.h"
#include "goals/DailyCycle.h"
#include "goals/DailyGoals.h"

namespace {

// Condenses the session, the goals, the daily cycle and the block list into a tooltip, an
// unblocked flag and the titles of the open goals. The signals connected in the constructor all
// lead to update(), which works everything out afresh from the services, so their order and
// repetition do not matter. The setters keep the last values and notify only on a difference.
// tick() goes the other way: it writes to DailyGoals and leaves the cached values alone until a
// signal brings the change back.
QString sitesPart(const DayStatus &status)
{
    const int n = status.sites;
    switch (status.list) {
    case DayStatus::List::Empty:
        return StatusIconModel::tr("no sites listed");
    case DayStatus::List::Unblocked:
        return n == 1 ? StatusIconModel::tr("1 site unblocked")
                      : StatusIconModel::tr("%1 sites unblocked").arg(n);
    case DayStatus::List::Blocked:
        break;
    }
    return n == 1 ? StatusIconModel::tr("1 site blocked")
                  : StatusIconModel::tr("%1 sites blocked").arg(n);
}

QString goalsPart(const DayStatus &status, bool reading)
{
    // Comes first because the counts mean nothing until a day was read.
    if (!status.goalsRead)
        return reading ? StatusIconModel::tr("Reading today's goals…")
                       : StatusIconModel::tr("Today's goals not read");
    // Must precede the comparison below: 0 of 0 would otherwise read as "All 0 goals done".
    if (status.goalsTotal == 0)
        return StatusIconModel::tr("No goals for today");
    if (status.goalsDone == status.goalsTotal)
        return status.goalsTotal == 1
                   ? StatusIconModel::tr("Today's goal is done")
                   : StatusIconModel::tr("All %1 goals done").arg(status.goalsTotal);
    // A single goal that is done has returned above, so the count here can be written out as 0.
    if (status.goalsTotal == 1)
        return StatusIconModel::tr("0 of 1 goal done");
    return StatusIconModel::tr("%1 of %2 goals done").arg(status.goalsDone).arg(status.goalsTotal);
}

QString joined(const QStringList &parts)
{
    return parts.join(QStringLiteral(" · "));
}

} // namespace

StatusIconModel::StatusIconModel(AuthenticationViewModel &session, DailyGoals &goals,
                                 DailyCycle &cycle, BlockList &blockList, QObject *parent)
    : QObject(parent), m_session(session), m_goals(goals), m_cycle(cycle), m_blockList(blockList)
{
    connect(&session, &AuthenticationViewModel::stateChanged, this, &StatusIconModel::update);
    // A braced list needs one common type, so it holds only signals of the same class and
    // signature; the inherited model signals are connected one by one below.
    for (const auto signal :
         {&DailyGoals::countChanged, &DailyGoals::loadingChanged, &DailyGoals::pendingChanged,
          &DailyGoals::allDoneChanged, &DailyGoals::completenessChanged})
        connect(&goals, signal, this, &StatusIconModel::update);
    connect(&goals, &QAbstractItemModel::dataChanged, this, &StatusIconModel::update);
    connect(&goals, &QAbstractItemModel::modelReset, this, &StatusIconModel::update);
    connect(&cycle, &DailyCycle::listBlockedChanged, this, &StatusIconModel::update);
    connect(&cycle, &DailyCycle::gateChanged, this, &StatusIconModel::update);
    connect(&blockList, &BlockList::countChanged, this, &StatusIconModel::update);
    // Fills the values before anything can read them, as no signal may come for a state that is
    // already there.
    update();
}

void StatusIconModel::tick(const QString &title)
{
    const QList<DailyGoals::Goal> goals = m_goals.goals();
    // The menu hands over a title, not a row, because rows may have moved since it was built. The
    // row is looked up and used within this one call.
    const qsizetype row = GoalRecord::indexOf(goals, title);
    // Gone or ticked meanwhile (another window, another computer).
    if (row < 0 || goals.at(row).done)
        return;
    m_goals.setDone(int(row), true);
}

QString StatusIconModel::toolTipText(const DayStatus &status, bool reading, bool tickWaiting)
{
    // With 3 of 5 goals done, 12 blocked sites and a waiting tick this gives "3 of 5 goals done ·
    // 12 sites blocked · a tick waits for a connection".
    QStringList parts{goalsPart(status, reading), sitesPart(status)};
    if (tickWaiting)
        parts << tr("a tick waits for a connection");
    return joined(parts);
}

QString StatusIconModel::notSignedInText(const DayStatus &status)
{
    return joined({tr("Not signed in"), sitesPart(status)});
}

void StatusIconModel::update()
{
    DayStatus status;
    status.sites = int(m_blockList.sites().size());
    // Taken whether or not anyone is signed in, since the signed-out tooltip and the unblocked
    // flag show the list too.
    status.list = DayStatus::listOf(status.sites, m_cycle.gateFacts());
    const bool signedIn = m_session.state() == SignInState::SignedIn;
    // The rows of a day: one load worked (a failed first load leaves none).
    status.goalsRead = signedIn && m_goals.day().isValid();
    if (status.goalsRead)
        status.countGoals(m_goals.record());
    // loading() matters only while no day has been read: during a later reload goalsPart() keeps
    // showing the counts.
    setToolTip(signedIn ? toolTipText(status, m_goals.loading(), m_goals.pending())
                        : notSignedInText(status));
    setUnblocked(status.list == DayStatus::List::Unblocked);

    // Stays empty when signed out, which clears the menu even if the goals model still holds rows.
    QStringList open;
    if (signedIn)
        for (const DailyGoals::Goal &goal : m_goals.goals())
            if (!goal.done)
                open << goal.title;
    setOpenGoals(open);
}

void StatusIconModel::setToolTip(const QString &text)
{
    if (m_toolTip == text)
        return;
    m_toolTip = text;
    Q_EMIT toolTipChanged();
}

void StatusIconModel::setUnblocked(bool unblocked)
{
    if (m_unblocked == unblocked)
        return;
    m_unblocked = unblocked;
    Q_EMIT unblockedChanged();
}

void StatusIconModel::setOpenGoals(const QStringList &titles)
{
    // The comparison includes order, so goals that only change places are announced as well.
    if (m_openGoals == titles)
        return;
    m_openGoals = titles;
    Q_EMIT openGoalsChanged();
}
