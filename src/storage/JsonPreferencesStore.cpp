// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "JsonPreferencesStore.h"

#include "base/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

#include <sys/stat.h>

namespace {

// Other Tarnwick processes write the same file: each read-modify-write holds this.
struct WriteLock
{
    // The lock is a file of its own beside the preferences, since each write replaces the
    // preferences file itself. The folder is made first, or the lock file could not be created on
    // a first run. Destroying the struct releases the lock.
    explicit WriteLock(const QString &filePath) : lock(filePath + QStringLiteral(".lock"))
    {
        QDir().mkpath(QFileInfo(filePath).absolutePath());
        lock.setStaleLockTime(10000);
        if (!lock.tryLock(5000))
            qCWarning(lcStorage) << "preferences stay locked by another process; writing anyway"
                                 << filePath;
    }
    QLockFile lock;
};

// The UTC time down to the millisecond keeps these names apart; should two still meet, QFile's
// rename and copy fail instead of overwriting the earlier file.
QString asideName(const QString &filePath)
{
    return filePath + QStringLiteral(".corrupt-") +
           QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddThhmmsszzz"));
}

} // namespace

JsonPreferencesStore::JsonPreferencesStore(QString filePath) : m_filePath(std::move(filePath))
{
    load();
}

QString JsonPreferencesStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/preferences.json");
}

JsonPreferencesStore::Stamp JsonPreferencesStore::stampNow() const
{
    // Every write renames a new file into place: its inode tells it apart from the last
    // one even when the size and the clock's tick are the same.
    struct stat status
    {
    };
    // Any failure of stat, not just a file that does not exist, gives the empty stamp.
    if (::stat(QFile::encodeName(m_filePath).constData(), &status) != 0)
        return {};
    return {true, qint64(status.st_size), quint64(status.st_ino), qint64(status.st_mtim.tv_sec),
            qint64(status.st_mtim.tv_nsec)};
}

void JsonPreferencesStore::load() const
{
    // Taken before reading: if the file is replaced meanwhile, the stamp is the older one and the
    // next followDisk() loads again. Taken afterwards, it could pair old values with the new
    // file's stamp.
    m_stamp = stampNow();
    QFile file(m_filePath);
    if (!file.exists()) {
        m_values = {};
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStorage) << "cannot read preferences" << m_filePath << file.errorString();
        // m_values keeps what it held. The stamp is already the current one, so plain reads do not
        // retry until the file changes.
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        m_values = document.object();
        return;
    }

    // Keep the unreadable file for inspection instead of overwriting it on the next write.
    const QString aside = asideName(m_filePath);
    const bool moved = QFile::rename(m_filePath, aside);
    // Valid JSON can still end here, such as an array at the top level; the parser then has no
    // error text to offer.
    const QString reason = parseError.error == QJsonParseError::NoError
                               ? QStringLiteral("not a JSON object")
                               : parseError.errorString();
    const QString line =
        moved ? QStringLiteral(
                    "Preferences file %1 could not be read (%2); moved it to %3 and started empty.")
                    .arg(m_filePath, reason, aside)
              : QStringLiteral(
                    "Preferences file %1 could not be read (%2) nor moved aside; started empty.")
                    .arg(m_filePath, reason);
    std::fprintf(stderr, "%s\n", qPrintable(line));
    m_values = {};
    // After the move the path has no file, so the earlier stamp would look like a change by
    // someone else. If the move failed, the stamp stays the same and the same file is not reported
    // again at every read.
    m_stamp = stampNow();
}

bool JsonPreferencesStore::write(const QString &key, const QJsonValue &value)
{
    const WriteLock lock(m_filePath);
    return writeLocked(key, value);
}

// Runs change on the stored value and writes the result under one lock, so no other lock holder
// can write in between. change gets an invalid QVariant for an absent key. It must not write to
// this store itself: that would wait for the lock already held here.
bool JsonPreferencesStore::update(const QString &key,
                                  const std::function<QVariant(const QVariant &)> &change)
{
    const WriteLock lock(m_filePath);
    // The file as it is now, whatever the stamp says: two writes within the clock's
    // resolution look alike.
    m_stamp = Stamp{};
    followDisk();
    const QJsonValue stored = m_values.value(key);
    return writeLocked(key, QJsonValue::fromVariant(
                                change(stored.isUndefined() ? QVariant() : stored.toVariant())));
}

// The caller holds WriteLock; taking it here would make update() wait for itself. Skipping an
// equal value also requires that nothing is unsaved, because after a failed write m_values is
// ahead of the file.
bool JsonPreferencesStore::writeLocked(const QString &key, const QJsonValue &value)
{
    followDisk();
    // The file already holds it: a pass that stores the same day again rewrites nothing
    // (and wakes no window that watches the file).
    if (m_unsaved.isEmpty() && m_stamp.exists && m_values.contains(key) &&
        m_values.value(key) == value) {
        m_writeError.clear();
        return true;
    }
    // Memory changes before the disk does: if the write fails, this process still reads the new
    // value, and m_unsaved carries it into the next write that succeeds.
    m_values.insert(key, value);
    m_unsaved.insert(key);

    QSaveFile file(m_filePath);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        const QByteArray bytes = QJsonDocument(m_values).toJson();
        ok = file.write(bytes) == bytes.size();
        // commit() stands on the left so that it runs even when ok is already false; it renames
        // the finished temporary file over the old one.
        ok = file.commit() && ok;
    }
    if (!ok) {
        m_writeError = file.errorString();
        qCWarning(lcStorage).noquote()
            << "cannot write preferences" << m_filePath << ":" << m_writeError;
        return false;
    }
    m_writeError.clear();
    // The whole object was written, so keys left over from earlier failed writes are now on disk
    // too.
    m_unsaved.clear();
    // Without this the next followDisk() would take our own write for someone else's and load it
    // again.
    m_stamp = stampNow();
    return true;
}

// Brings m_values up to date before each read or write. With a=1 and an unsaved b=2 in memory and
// a=5, b=3 on disk, the result is a=5, b=2; b reaches the disk only with the next successful
// write.
void JsonPreferencesStore::followDisk() const
{
    if (stampNow() == m_stamp)
        return;
    // Someone else wrote the file since: start from theirs, then lay ours over it.
    QJsonObject ours;
    // Collected before load(), which replaces m_values.
    for (const QString &unsavedKey : std::as_const(m_unsaved))
        ours.insert(unsavedKey, m_values.value(unsavedKey));
    load();
    for (auto it = ours.constBegin(); it != ours.constEnd(); ++it)
        m_values.insert(it.key(), it.value());
}

// Copies the file as it is on disk, without any unsaved keys, and leaves the original in place.
// Returns the copy's path, or an empty string when there is no file or the copy fails.
QString JsonPreferencesStore::keepCopy()
{
    if (!QFile::exists(m_filePath))
        return {};
    const QString aside = asideName(m_filePath);
    if (!QFile::copy(m_filePath, aside)) {
        qCWarning(lcStorage) << "cannot keep a copy of" << m_filePath;
        return {};
    }
    return aside;
}

bool JsonPreferencesStore::setObject(const QVariant &value, const QString &key)
{
    return write(key, QJsonValue::fromVariant(value));
}

bool JsonPreferencesStore::setBool(bool value, const QString &key)
{
    return write(key, QJsonValue(value));
}

QVariant JsonPreferencesStore::object(const QString &key) const
{
    followDisk();
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return {};
    return it->toVariant();
}

std::optional<QString> JsonPreferencesStore::string(const QString &key) const
{
    followDisk();
    // An absent key gives an undefined value, which is no string either; a stored empty text still
    // counts as an answer.
    const QJsonValue value = m_values.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Unlike string(), hands back any kind; an absent key reads as undefined, which differs from a
// stored null.
QJsonValue JsonPreferencesStore::json(const QString &key) const
{
    followDisk();
    return m_values.value(key);
}
