// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

// Asks the user's systemd manager through `systemctl --user`, one child process per
// question, killed when it outlasts the timeout. The runs keep nothing of this object
// past their start, so that it may go while one is under way.
class SystemdUserUnits
{
public:
    struct Outcome
    {
        // Ran to its end, whatever its status.
        bool finished = false;
        bool ok = false;
        QByteArray output;
        QString problem;
    };

    // An empty program: there is no systemctl, and no manager answers.
    SystemdUserUnits(QString systemctl, std::chrono::milliseconds timeout);

    bool present() const { return !m_systemctl.isEmpty(); }
    // True where a user manager answers.
    QCoro::Task<bool> managerAnswers() const;
    // `is-enabled` names the state even when it ends non-zero ("disabled"); it names none
    // for a unit that is not installed.
    QCoro::Task<Outcome> enabledState(QString unit) const;
    QCoro::Task<Outcome> setEnabled(QString unit, bool on) const;

    static bool isEnabled(const QString &state);
    static QString firstLine(const QByteArray &text);

private:
    static QCoro::Task<Outcome> run(QString program, QStringList arguments,
                                    std::chrono::milliseconds timeout);

    QString m_systemctl;
    std::chrono::milliseconds m_timeout;
};
