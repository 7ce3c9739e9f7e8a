// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

// Keeps daily-cycle passes of different Tarnwick processes (a window and the background
// check) from running at the same moment: an exclusive flock on a file in the user's
// runtime directory. Passes within one process share the hold, since they already
// coordinate through the hosts queue.
class CycleLock
{
public:
    explicit CycleLock(QString path = defaultPath(),
                       std::chrono::milliseconds patience = std::chrono::minutes(10));
    ~CycleLock();
    CycleLock(const CycleLock &) = delete;
    CycleLock &operator=(const CycleLock &) = delete;

    // False when another process held the lock for longer than the patience allows.
    QCoro::Task<bool> acquire();
    void release();

    bool held() const { return m_holders > 0; }

    static QString defaultPath();

private:
    bool tryLock();

    QString m_path;
    std::chrono::milliseconds m_patience;
    int m_fd = -1;
    int m_holders = 0;
    // Cleared when the lock goes: a wait that resumes after its owner was destroyed (the
    // application shut down mid-wait) must not touch it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
