// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GoalHistory.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

// dayOfWeek() runs from 1 for Monday to 7 for Sunday, so a Wednesday goes back 2 days. Stepping
// back weeks - 1 further weeks makes today's week the last one shown.
QDate firstDayShown(QDate today)
{
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    return monday.addDays(-7 * (GoalHistory::weeks - 1));
}

// All reads start at once; they overlap.
std::vector<QCoro::Task<GoalMonthRecords>> startReads(GoalHistoryLookup *lookup, QDate today)
{
    std::vector<QCoro::Task<GoalMonthRecords>> reads;
    const QDate first = firstDayShown(today);
    // Starts on day 1 so that the comparison takes in today's month: stepping from 23 February
    // itself would land on 23 March and miss March when today is the 10th.
    for (QDate month(first.year(), first.month(), 1); month <= today; month = month.addMonths(1))
        reads.push_back(lookup->fetchMonth(month.year(), month.month()));
    return reads;
}

QString shortMonthName(QDate day)
{
    return QLocale().monthName(day.month(), QLocale::ShortFormat);
}

} // namespace

GoalHistory::GoalHistory(GoalHistoryLookup *lookup, Clock clock, QObject *parent)
    : QAbstractListModel(parent), m_lookup(lookup), m_clock(std::move(clock))
{
    Q_ASSERT(m_lookup);
    // Gives the model its rows, all not complete, before anything is read.
    show(DayText::dayOf(m_clock()), {});
}

int GoalHistory::rowCount(const QModelIndex &parent) const
{
    // Both ends count, and days after today have no row: with today a Wednesday the last week has
    // 3 rows.
    return parent.isValid() ? 0 : int(m_firstDay.daysTo(m_today) + 1);
}

QVariant GoalHistory::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QDate day = m_firstDay.addDays(index.row());
    const bool complete = isComplete(day);
    const bool isToday = day == m_today;
    switch (role) {
    case IsoDateRole:
        return day.toString(Qt::ISODate);
    case DayOfMonthRole:
        return day.day();
    case CompleteRole:
        return complete;
    case TodayRole:
        return isToday;
    case Qt::DisplayRole:
    case AccessibleTextRole: {
        const QString date = QLocale().toString(day, QStringLiteral("d MMMM"));
        if (isToday)
            return complete ? tr("%1, today: goals complete").arg(date)
                            : tr("%1, today: goals not complete").arg(date);
        return complete ? tr("%1: goals complete").arg(date)
                        : tr("%1: goals not complete").arg(date);
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> GoalHistory::roleNames() const
{
    return {{IsoDateRole, "isoDate"},
            {DayOfMonthRole, "dayOfMonth"},
            {CompleteRole, "complete"},
            {TodayRole, "today"},
            {AccessibleTextRole, "accessibleText"}};
}

bool GoalHistory::isComplete(QDate day) const
{
    return m_complete.contains(day);
}

void GoalHistory::refresh()
{
    load();
}

// Reads the shown months and publishes them together. Members are left alone while waiting, so one
// check after the loop covers both a destroyed model and a newer load or clear().
QCoro::Task<> GoalHistory::load()
{
    QPointer<GoalHistory> self(this);
    m_asked = true;
    const quint64 generation = ++m_generation;
    // Taken once, so the months read and the days shown agree even if midnight passes during the
    // reads.
    const QDate today = DayText::dayOf(m_clock());
    setLoading(true);
    std::vector<QCoro::Task<GoalMonthRecords>> reads = startReads(m_lookup, today);
    QSet<QDate> complete;
    QString failure;
    for (QCoro::Task<GoalMonthRecords> &read : reads) {
        // The remaining reads are awaited even after a failure; the earliest month's error is
        // kept.
        const GoalMonthRecords month = co_await read;
        if (failure.isEmpty())
            failure = month.errorMessage;
        for (const QDate &day : month.completeDays)
            complete.insert(day);
    }
    // An overtaken load leaves the loading flag alone, as it now belongs to the newer load or was
    // reset by clear().
    if (!self || generation != m_generation)
        co_return;
    setLoading(false);
    if (failure.isEmpty()) {
        setErrorText(QString());
        show(today, std::move(complete));
    } else {
        setErrorText(failureLine(failure));
        // Keeps the days already known but still moves on to the new today.
        show(today, m_complete);
    }
}

void GoalHistory::refreshAfterPass()
{
    // Does nothing until a first refresh(), and again after clear().
    if (m_asked)
        refresh();
}

void GoalHistory::clear()
{
    // Makes reads still under way stale, so their records cannot reappear after the clearing.
    ++m_generation;
    m_asked = false;
    setLoading(false);
    setErrorText(QString());
    show(DayText::dayOf(m_clock()), {});
}

void GoalHistory::show(QDate today, QSet<QDate> complete)
{
    const QDate first = firstDayShown(today);
    // Records outside the days shown (later this month, earlier in the first month) count
    // for nothing.
    complete.removeIf([&](QDate day) { return day < first || day > today; });

    // A new today adds or shifts rows, so the model is reset; otherwise just the changed range is
    // announced.
    if (today != m_today) {
        beginResetModel();
        m_today = today;
        m_firstDay = first;
        m_complete = std::move(complete);
        endResetModel();
    } else if (complete != m_complete) {
        // Both sets hold shown days only, so a difference always lies in some row and the range is
        // valid. Changes in rows 3 and 9 announce 3 to 9.
        int firstChanged = rowCount();
        int lastChanged = -1;
        for (int row = 0; row < rowCount(); ++row) {
            const QDate day = m_firstDay.addDays(row);
            if (complete.contains(day) != m_complete.contains(day)) {
                firstChanged = std::min(firstChanged, row);
                lastChanged = row;
            }
        }
        m_complete = std::move(complete);
        Q_EMIT dataChanged(index(firstChanged), index(lastChanged),
                           {CompleteRole, AccessibleTextRole, Qt::DisplayRole});
    }

    int run = 0;
    int best = 0;
    for (QDate day = m_firstDay; day <= m_today; day = day.addDays(1)) {
        run = isComplete(day) ? run + 1 : 0;
        best = std::max(best, run);
    }
    int current = 0;
    // A today that is not complete does not break the streak: counting then starts at yesterday,
    // so two complete days before today give 2.
    for (QDate day = isComplete(m_today) ? m_today : m_today.addDays(-1);
         day >= m_firstDay && isComplete(day); day = day.addDays(-1))
        ++current;
    if (current != m_currentStreak || best != m_bestStreak) {
        m_currentStreak = current;
        m_bestStreak = best;
        Q_EMIT streaksChanged();
    }

    // The first week is named by its Monday's month unless the next week names one.
    QStringList labels;
    for (int week = 0; week < weeks; ++week) {
        const QDate monday = m_firstDay.addDays(7 * week);
        QString label;
        // A week is named by the month whose first day falls in it: 30 March to 5 April becomes
        // April, once 1 April is reached.
        for (QDate day = monday; day < monday.addDays(7) && day <= m_today; day = day.addDays(1))
            if (day.day() == 1)
                label = shortMonthName(day);
        labels.append(label);
    }
    if (labels.at(0).isEmpty() && labels.at(1).isEmpty())
        labels[0] = shortMonthName(m_firstDay);
    if (labels != m_monthLabels) {
        m_monthLabels = labels;
        Q_EMIT monthLabelsChanged();
    }
}

QString GoalHistory::failureLine(const QString &why)
{
    return tr("The history could not be read: %1").arg(why);
}

void GoalHistory::setErrorText(const QString &text)
{
    if (text == m_errorText)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

void GoalHistory::setLoading(bool loading)
{
    // Skips the signal when nothing changes, such as when a second load starts during the first.
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}
