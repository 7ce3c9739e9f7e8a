// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AutostartEntry.h"
#include "SystemdUserUnits.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

class PreferencesStore;

// Whether `tarnwick --check` runs without a window, as the screen shows and switches it:
// through the systemd user timer tarnwick-check.timer where a systemd user manager
// answers, otherwise through an XDG autostart entry (one check at each login).
// Operations run one after another, each as a child process or a file write that nothing
// waits for; `busy` holds while any is queued or running.
class BackgroundCheck : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    // False until the state is known, and where the timer is not installed.
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Why this Tarnwick cannot switch the check (a sandbox or build-tree run); empty
    // when it can.
    Q_PROPERTY(QString unavailableReason READ unavailableReason CONSTANT)
    // Why the last change or state read failed; empty after one that succeeded.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    enum class Mechanism { Unknown, Systemd, Autostart };

    struct Setup
    {
        // The systemctl program; empty where there is none.
        QString systemctl;
        // The user's autostart folder.
        QString autostartDir;
        // Remembers that the check was set up once; none when null.
        PreferencesStore *preferences = nullptr;
        std::chrono::milliseconds processTimeout = std::chrono::seconds(30);
        // Set: the check is never switched from here, nor turned on after a sign-in.
        QString unavailableReason;
    };

    static QString timerUnit() { return QStringLiteral("tarnwick-check.timer"); }
    static QString autostartFileName() { return AutostartEntry::fileName(); }
    // True once the check was turned on after a sign-in, or the user chose either way.
    static QString setUpKey() { return QStringLiteral("backgroundCheckSetUp"); }
    // systemctl from PATH and the user's autostart folder. In QStandardPaths' test mode
    // there is no systemctl, so that tests never reach the user's own service manager.
    static Setup defaultSetup();

    explicit BackgroundCheck(Setup setup, QObject *parent = nullptr);
    ~BackgroundCheck() override;

    bool enabled() const { return m_enabled; }
    bool available() const { return m_available; }
    bool busy() const { return m_running || !m_queue.isEmpty(); }
    QString unavailableReason() const { return m_setup.unavailableReason; }
    QString errorText() const { return m_errorText; }
    Mechanism mechanism() const { return m_mechanism; }
    QString autostartFile() const { return m_autostart.path(); }

    // Finds the mechanism again and reads the state.
    void refresh();
    // The user's choice; later sign-ins leave it alone.
    Q_INVOKABLE void setEnabled(bool on);
    // After a sign-in: turns the check on, the first time only.
    void setUpAfterSignIn();

Q_SIGNALS:
    void enabledChanged();
    void availableChanged();
    void busyChanged();
    void errorTextChanged();

private:
    using Operation = std::function<QCoro::Task<void>()>;

    void enqueue(Operation operation);
    QCoro::Task<void> drain();
    QCoro::Task<void> findMechanism();
    QCoro::Task<void> readState();
    QCoro::Task<void> change(bool on);
    QCoro::Task<void> setUpOnce();
    void readAutostartState();
    bool writeAutostart(bool on);
    bool setUp() const;
    void markSetUp();
    void setEnabledState(bool value);
    void setAvailable(bool value);
    void setErrorText(const QString &text);

    Setup m_setup;
    SystemdUserUnits m_units;
    AutostartEntry m_autostart;
    Mechanism m_mechanism = Mechanism::Unknown;
    bool m_enabled = false;
    bool m_available = false;
    QString m_errorText;
    QList<Operation> m_queue;
    bool m_running = false;
    bool m_setUpQueued = false;
};
