// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DayText.h"
#include "GoalHistoryLookup.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QDate>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The last weeks of goal records, one row per day from the Monday that starts the first
// week up to today; the days after today of this week have no row. Weeks start on
// Monday, so seven rows make one week.
//
// The current streak counts the complete days that end today, or that end yesterday
// while today is not complete yet: a day in progress does not break a streak. Both
// streaks count only the days shown.
//
// Reads one month at a time. After a failed read the days already shown stay, and
// errorText says why until a read succeeds.
class GoalHistory : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int weekCount READ weekCount CONSTANT)
    Q_PROPERTY(int currentStreak READ currentStreak NOTIFY streaksChanged)
    Q_PROPERTY(int bestStreak READ bestStreak NOTIFY streaksChanged)
    // A short month name over each week in which a month begins, else empty; one per week.
    Q_PROPERTY(QStringList monthLabels READ monthLabels NOTIFY monthLabelsChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    enum Role {
        // The day as yyyy-MM-dd.
        IsoDateRole = Qt::UserRole + 1,
        DayOfMonthRole,
        CompleteRole,
        TodayRole,
        AccessibleTextRole,
    };

    static constexpr int weeks = 12;

    explicit GoalHistory(GoalHistoryLookup *lookup, Clock clock = DayText::systemClock(),
                         QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int weekCount() const { return weeks; }
    int currentStreak() const { return m_currentStreak; }
    int bestStreak() const { return m_bestStreak; }
    QStringList monthLabels() const { return m_monthLabels; }
    QString errorText() const { return m_errorText; }
    bool loading() const { return m_loading; }

    QDate firstDay() const { return m_firstDay; }
    QDate today() const { return m_today; }
    bool isComplete(QDate day) const;

    // Reads the weeks up to the clock's today again; an older read still under way is
    // dropped. Opening the view starts one.
    Q_INVOKABLE void refresh();
    QCoro::Task<> load();
    // After a daily pass: reads again once the history has been asked for, so that an
    // open view follows Sync without costing requests before anyone looks.
    void refreshAfterPass();
    // Forgets the days and any read under way (after a sign-out).
    void clear();

Q_SIGNALS:
    void streaksChanged();
    void monthLabelsChanged();
    void errorTextChanged();
    void loadingChanged();

private:
    void show(QDate today, QSet<QDate> complete);
    // Kept out of the coroutine: GCC 12 cannot keep string literals in a coroutine frame.
    static QString failureLine(const QString &why);
    void setErrorText(const QString &text);
    void setLoading(bool loading);

    GoalHistoryLookup *m_lookup;
    Clock m_clock;
    QDate m_today;
    QDate m_firstDay;
    QSet<QDate> m_complete;
    QStringList m_monthLabels;
    int m_currentStreak = 0;
    int m_bestStreak = 0;
    QString m_errorText;
    bool m_loading = false;
    bool m_asked = false;
    // Tells a read whether a newer one, or a clear, came after it.
    quint64 m_generation = 0;
};
