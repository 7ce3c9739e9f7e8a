// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Notifier.h"

#include <QCoroTask>
#include <QObject>

class AppServices;

// The notifications of a process with windows: they follow the daily cycle and the goals,
// and Unblock on its offer runs the same pass as the window's Sync (with the
// administrator's prompt). Without a notification service it says nothing.
class WindowNotices : public QObject
{
    Q_OBJECT
public:
    explicit WindowNotices(AppServices &services, QObject *parent = nullptr);
    ~WindowNotices() override;

private:
    QCoro::Task<> start();
    QCoro::Task<> tell();

    AppServices &m_services;
    Notifier m_notifier;
    // This process wrote the change that the next pass decides on (the user saw it).
    bool m_changedHere = false;
    // An offer to unblock that this process posted: its action ends with this process.
    bool m_offeredHere = false;
};
