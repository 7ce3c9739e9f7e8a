// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// Whether the browsers' own secure DNS, which skips the hosts file, is turned off through
// their managed policies. The hosts helper switches it (`browsers on|off`, an
// administrator's prompt) and records what it changed; that record tells the state.
class BrowserProtection : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Why the last switch failed, in the user's language; empty after one that worked.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // False for a run that must not touch the machine's browsers (a sandbox run); then
    // unavailableReason says why.
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(QString unavailableReason READ unavailableReason CONSTANT)

public:
    struct Setup
    {
        // pkexec, a stand-in in tests, or empty to run the helper directly (as root).
        QString elevationProgram;
        QString helper;
        // Agents to start when pkexec finds none for the session; empty: never.
        QStringList authenticationAgents;
        // Tests: every system path under this directory (the helper's --root). Refused
        // under pkexec.
        QString root;
        // The helper's record of the policies it wrote; empty for the one under `root`.
        QString recordPath;
        // Set when this run must not switch the machine's policies, in the user's
        // language; nothing runs then.
        QString unavailableReason;
    };

    // Where the helper records the policies it wrote, with every system path under `root`.
    static QString recordPathUnder(const QString &root)
    {
        return root + QStringLiteral("/var/lib/tarnwick/browser-policies");
    }

    explicit BrowserProtection(Setup setup, QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    bool busy() const { return m_busy; }
    QString errorText() const { return m_errorText; }
    bool available() const { return m_setup.unavailableReason.isEmpty(); }
    QString unavailableReason() const { return m_setup.unavailableReason; }

    // Reads the state again: another process may have switched it.
    Q_INVOKABLE void refresh();
    // Runs the helper (an administrator's prompt); nothing while a switch is running, nor
    // when the switch is not available.
    Q_INVOKABLE void setEnabled(bool on);
    // The same, for callers that wait; false when the switch failed, was refused, another
    // was running or it is not available.
    QCoro::Task<bool> switchTo(bool on);

Q_SIGNALS:
    void enabledChanged();
    void busyChanged();
    void errorTextChanged();

private:
    bool readState() const;
    void setEnabledState(bool value);
    void setBusy(bool value);
    void setErrorText(const QString &text);

    Setup m_setup;
    bool m_enabled = false;
    bool m_busy = false;
    QString m_errorText;
};
