// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DayStatus.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class AuthenticationViewModel;
class BlockList;
class DailyCycle;
class DailyGoals;

// What the status icon shows (StatusIcon.qml): the day at a glance, from the same
// application-lifetime services as the windows, and today's open goals for its menu.
class StatusIconModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the status icon's model.")
    // "3 of 5 goals done · 12 sites blocked".
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY toolTipChanged)
    // The list is out of the hosts file for today.
    Q_PROPERTY(bool unblocked READ unblocked NOTIFY unblockedChanged)
    // Today's open goals as the window's check boxes show them, in their order.
    Q_PROPERTY(QStringList openGoals READ openGoals NOTIFY openGoalsChanged)

public:
    // All outlive the model.
    StatusIconModel(AuthenticationViewModel &session, DailyGoals &goals, DailyCycle &cycle,
                    BlockList &blockList, QObject *parent = nullptr);

    QString toolTip() const { return m_toolTip; }
    bool unblocked() const { return m_unblocked; }
    QStringList openGoals() const { return m_openGoals; }

    // Ticks the open goal of that title as its check box in the window does: a tick that
    // completes the day unblocks the list (and asks the administrator) after it.
    Q_INVOKABLE void tick(const QString &title);

    // The tooltip for a signed-in account; reading: today's goals are being read for the
    // first time; tickWaiting: a tick waits on this computer for a connection.
    static QString toolTipText(const DayStatus &status, bool reading, bool tickWaiting);
    static QString notSignedInText(const DayStatus &status);

Q_SIGNALS:
    void toolTipChanged();
    void unblockedChanged();
    void openGoalsChanged();

private:
    void update();
    void setToolTip(const QString &text);
    void setUnblocked(bool unblocked);
    void setOpenGoals(const QStringList &titles);

    AuthenticationViewModel &m_session;
    DailyGoals &m_goals;
    DailyCycle &m_cycle;
    BlockList &m_blockList;
    QString m_toolTip;
    bool m_unblocked = false;
    QStringList m_openGoals;
};
