// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QVariant>

class PreferencesStore;

// Tells the user's other Tarnwick processes, through the preferences, that the goals moved:
// a change this process got to the server, or a record a command read that was newer than
// any this computer had seen. Only nudges: a failed write loses nothing of the goals.
class GoalsNotice
{
public:
    // Written after each change that reached the server, for other processes' windows.
    static QString changedKey() { return QStringLiteral("goalsChangedAt"); }
    // Written by a command that read a record newer than this computer had seen (changed on
    // another computer): open windows read it again and decide the day.
    static QString readElsewhereKey() { return QStringLiteral("goalsReadElsewhereAt"); }

    enum class News {
        None,
        // This computer changed the goals: the process that made the change decides.
        ChangedHere,
        // A command read a newer record: a window decides.
        ReadElsewhere,
    };

    // Without preferences nothing is told and no news comes.
    explicit GoalsNotice(PreferencesStore *preferences);

    void noteChangeSaved();
    void noteReadElsewhere();
    // What other processes told since this one last looked (or wrote).
    News takeNews();

private:
    PreferencesStore *m_preferences;
    // changedKey's value as this process last wrote or saw it.
    QVariant m_seenChange;
    // readElsewhereKey's value as this process last saw it.
    QVariant m_seenReadElsewhere;
};
