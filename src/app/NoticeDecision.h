// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// What Tarnwick says outside its window, decided from the facts of one moment and what was
// last said of each kind (shared by the window and the background check): one notification
// per kind, replaced when its fact changes, and nothing when nothing is new. Pure.
class NoticeDecision
{
    Q_DECLARE_TR_FUNCTIONS(NoticeDecision)

public:
    enum class Kind { GoalsDone, BlockedAgain, NotSaved };
    static constexpr int kindCount = 3;

    struct Facts
    {
        // The day the facts are of (DayText).
        QString day;
        // Today's goals were read complete, the list is still in the hosts file, and no run
        // is under way: the unblock waits for the user.
        bool unblockWaits = false;
        // Today's record was read: without it, the offer stays as it is.
        bool recordRead = true;
        int sites = 0;
        // The list was unblocked and is now blocked again: the day of that unblock.
        std::optional<QString> blockedAgainAfter;
        // What blocked it again was this process's own change (the user saw it happen).
        bool changedHere = false;
        // A kept tick or a site change that could not be saved, one line each.
        QStringList notSaved;
    };

    // What was last said of each kind: the fact (empty when nothing stands).
    using Said = std::array<QString, kindCount>;

    struct Step
    {
        enum class What {
            // Say it, replacing the kind's last notification.
            Post,
            // Note the fact as said without a word (the user saw it happen).
            Remember,
            // Take the kind's notification away: what it offered no longer stands.
            Withdraw,
            // Forget the fact, so that the next time it comes is news again.
            Forget,
        };
        Kind kind = Kind::GoalsDone;
        What what = What::Post;
        QString fact;
        QString summary;
        QString body;
        // The notification carries the Unblock action.
        bool offersUnblock = false;
        bool operator==(const Step &) const = default;
    };

    static QList<Step> decide(const Facts &facts, const Said &said);

    // The action's key and label on the notification that offers the unblock.
    static QString unblockActionKey() { return QStringLiteral("unblock"); }
    static QString unblockActionLabel();
    static QString unblockQuestion(int sites);
    static QString unblockBody();
};
