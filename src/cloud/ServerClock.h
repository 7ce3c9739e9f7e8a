// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>

#include <optional>

// The cloud's clock as the last answer's Date header told it, carried forward by the time
// that has passed since (suspends included), never by this computer's wall clock: a clock
// set back or ahead here moves nothing. Invalid until an answer with a Date came.
class ServerClock
{
public:
    // The Date of an answer that has just arrived; an invalid one changes nothing.
    void observe(const QDateTime &serverTime);
    // The server's time now; invalid before the first observation.
    QDateTime now() const;

private:
    static qint64 sinceBootMs();

    QDateTime m_serverTime;
    qint64 m_observedAtMs = 0;
};
