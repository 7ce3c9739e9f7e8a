// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>

// Tells when any of a few files changed on disk, whoever changed it. Files here are
// replaced by an atomic rename, which ends a watch on the old file: the folders are
// watched too, and each file is watched again after every change. A burst of changes
// (a write, then its rename) is reported once, after a short quiet time.
class FileChangeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit FileChangeWatcher(const QStringList &files,
                               std::chrono::milliseconds quietTime = std::chrono::milliseconds(150),
                               QObject *parent = nullptr);

    QStringList files() const { return m_files; }

Q_SIGNALS:
    void changed();

private:
    void noticeChange();
    void watchFiles();

    QStringList m_files;
    QFileSystemWatcher m_watcher;
    QTimer m_quiet;
};
