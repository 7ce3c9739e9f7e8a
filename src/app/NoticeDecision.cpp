// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NoticeDecision.h"

namespace {

using Kind = NoticeDecision::Kind;
using Step = NoticeDecision::Step;
using What = Step::What;

// Compares the facts of one moment with the fact text last said of each kind and returns the steps
// that bring the two in line. For each kind, decide() builds a fact text and looks up the old one
// here; equal texts give no step, so asking twice with nothing changed stays silent. The three
// kinds are judged apart, in enum order, with at most one step each. Nothing is stored here: the
// caller has to keep each step's fact, or the same step comes back next time.
QString said(const NoticeDecision::Said &said, Kind kind)
{
    return said[size_t(kind)];
}

} // namespace

QString NoticeDecision::unblockQuestion(int sites)
{
    return sites == 1 ? tr("Today's goals are done: unblock 1 site?")
                      : tr("Today's goals are done: unblock %1 sites?").arg(sites);
}

QString NoticeDecision::unblockBody()
{
    return tr("Unblocking asks for an administrator's consent.");
}

QString NoticeDecision::unblockActionLabel()
{
    return tr("Unblock");
}

QList<NoticeDecision::Step> NoticeDecision::decide(const Facts &facts, const Said &last)
{
    QList<Step> steps;

    // The offer: once per day and list size; it goes as soon as it no longer stands (the
    // list unblocked, a goal unticked), and may then come again.
    if (facts.recordRead && facts.unblockWaits && facts.sites > 0) {
        // The list size is part of the fact: going from 3 sites to 4 on the same day changes the
        // ending from 3 to 4, so the offer is posted again with the new number.
        const QString fact = QStringLiteral("done %1 %2").arg(facts.day).arg(facts.sites);
        if (said(last, Kind::GoalsDone) != fact)
            steps.append({Kind::GoalsDone, What::Post, fact, unblockQuestion(facts.sites),
                          unblockBody(), true});
    } else if (facts.recordRead && !said(last, Kind::GoalsDone).isEmpty()) {
        steps.append({Kind::GoalsDone, What::Withdraw, {}, {}, {}, false});
    }

    if (facts.blockedAgainAfter) {
        // The value is the day of the unblock, so an unblock on an earlier day means the day
        // changed, and one on the same day means the goals did.
        const bool newDay = *facts.blockedAgainAfter != facts.day;
        const QString fact =
            QStringLiteral("blocked %1 %2")
                .arg(facts.day, newDay ? QStringLiteral("new-day") : QStringLiteral("unticked"));
        // No branch takes this kind back: the fact stays as said, so a second block on the same
        // day for the same reason is silent.
        if (said(last, Kind::BlockedAgain) != fact) {
            if (facts.changedHere && !newDay)
                steps.append({Kind::BlockedAgain, What::Remember, fact, {}, {}, false});
            else
                steps.append(
                    {Kind::BlockedAgain, What::Post, fact,
                     facts.sites == 1 ? tr("1 site blocked again")
                                      : tr("%1 sites blocked again").arg(facts.sites),
                     newDay ? tr("A new day has begun: the sites stay blocked until today's goals "
                                 "are done.")
                            : tr("Today's goals are no longer all done: a goal was unticked or "
                                 "added on another computer."),
                     false});
        }
    }

    if (!facts.notSaved.isEmpty()) {
        // The joined lines are both the body and the fact, so one more line, or another order,
        // counts as news.
        const QString body = facts.notSaved.join(QLatin1Char('\n'));
        if (said(last, Kind::NotSaved) != body)
            steps.append(
                {Kind::NotSaved, What::Post, body, tr("A change could not be saved"), body, false});
    } else if (!said(last, Kind::NotSaved).isEmpty()) {
        // Saved since: the next failure is news, even with the same words.
        steps.append({Kind::NotSaved, What::Forget, {}, {}, {}, false});
    }
    return steps;
}
