// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileChangeWatcher.h"

#include <QDir>
#include <QFileInfo>

FileChangeWatcher::FileChangeWatcher(const QStringList &files, std::chrono::milliseconds quietTime,
                                     QObject *parent)
    : QObject(parent)
{
    // Absolute paths keep their meaning if the working directory changes later, and watchFiles()
    // compares them as text with the watcher's own list.
    for (const QString &file : files)
        m_files.append(QFileInfo(file).absoluteFilePath());
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietTime);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        // Watches are renewed before the signal, so a file replaced while a slot is still reading
        // it is noticed too.
        watchFiles();
        Q_EMIT changed();
    });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &FileChangeWatcher::noticeChange);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &FileChangeWatcher::noticeChange);
    // A folder watch is what reveals a file that does not exist yet; folders missing at
    // construction are not added later.
    QStringList folders;
    for (const QString &file : std::as_const(m_files)) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!folders.contains(folder) && QFileInfo(folder).isDir())
            folders.append(folder);
    }
    if (!folders.isEmpty())
        m_watcher.addPaths(folders);
    watchFiles();
}

void FileChangeWatcher::noticeChange()
{
    // Restarts a running timer: with 150 ms, changes at 0 and 100 ms give one signal at about 250
    // ms.
    m_quiet.start();
}

void FileChangeWatcher::watchFiles()
{
    // A file renamed over is a new file: its watch is gone (or was never there, when the
    // file did not exist yet).
    const QStringList watched = m_watcher.files();
    QStringList missing;
    for (const QString &file : std::as_const(m_files))
        if (!watched.contains(file) && QFileInfo::exists(file))
            missing.append(file);
    if (!missing.isEmpty())
        m_watcher.addPaths(missing);
}
