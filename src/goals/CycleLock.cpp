// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CycleLock.h"

#include "base/Logging.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Serialises passes across processes with an flock on one file, and counts the holders within this
// process. The first acquire polls until the lock is free or the patience runs out; while it is
// held, later ones only raise the count. Each successful acquire needs its own release.
CycleLock::CycleLock(QString path, std::chrono::milliseconds patience)
    : m_path(std::move(path)), m_patience(patience)
{}

CycleLock::~CycleLock()
{
    *m_alive = false;
    if (m_fd >= 0)
        ::close(m_fd);
}

QString CycleLock::defaultPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/tarnwick-cycle.lock");
}

bool CycleLock::tryLock()
{
    if (m_fd < 0) {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        // A child process that inherited the descriptor could keep the lock alive after this one
        // closed it, hence close-on-exec.
        m_fd = ::open(QFile::encodeName(m_path).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            // Without a lock file the passes simply run unserialised.
            qCWarning(lcGoals) << "cannot open the cycle lock" << m_path;
            return true;
        }
    }
    return ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
}

QCoro::Task<bool> CycleLock::acquire()
{
    if (m_holders > 0) {
        ++m_holders;
        co_return true;
    }
    const QDeadlineTimer deadline(m_patience);
    const std::shared_ptr<bool> alive = m_alive;
    bool told = false;
    while (!tryLock()) {
        // Checked only after a failed try, so even zero patience gets one attempt.
        if (deadline.hasExpired())
            co_return false;
        if (!told) {
            qCInfo(lcGoals) << "waiting for another Tarnwick process to finish its daily check";
            told = true;
        }
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(std::chrono::milliseconds(200));
        co_await wait;
        // The coroutine's own copy of the flag outlives the object, so it is read before any
        // member.
        if (!*alive)
            co_return false;
    }
    ++m_holders;
    co_return true;
}

void CycleLock::release()
{
    if (m_holders == 0)
        return;
    // With two holders, the first release leaves 1 and keeps the lock; the second reaches 0 and
    // unlocks. The descriptor stays open for the next acquire.
    if (--m_holders == 0 && m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
}
