/*
 * Keeps key/value pairs in memory and mirrors them to one JSON file. The constructor reads that
 * file once into m_values, and from then on the getters answer from memory without touching the
 * disk. Both setters go through write(), which updates m_values first and then saves the whole
 * object, not just the changed key.
 */
#include "JsonPreferencesStore.h"

#include "Logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

JsonPreferencesStore::JsonPreferencesStore(QString filePath) : m_filePath(std::move(filePath))
{
    load();
}

QString JsonPreferencesStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/preferences.json");
}

void JsonPreferencesStore::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcServices) << "cannot read preferences" << m_filePath << file.errorString();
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
    const QString aside =
        m_filePath + QStringLiteral(".corrupt-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddThhmmsszzz"));
    // QFile::rename refuses an existing target, so a copy set aside earlier is not overwritten.
    const bool moved = QFile::rename(m_filePath, aside);
    // Valid JSON such as [1, 2] parses without error yet is no object, so errorString() would have
    // no fault to name.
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
}

// A failed save still leaves the new value in m_values: getters return it during this run, and the
// next write tries to save it again.
void JsonPreferencesStore::write(const QString &key, const QJsonValue &value)
{
    m_values.insert(key, value);

    // QSaveFile creates its temporary file beside the target, so open() fails unless the folder
    // exists.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcServices) << "cannot write preferences" << m_filePath << file.errorString();
        return;
    }
    file.write(QJsonDocument(m_values).toJson());
    // A failed write() above also makes commit() fail, so this check covers both.
    if (!file.commit())
        qCWarning(lcServices) << "cannot write preferences" << m_filePath << file.errorString();
}

void JsonPreferencesStore::setObject(const QVariant &value, const QString &key)
{
    write(key, QJsonValue::fromVariant(value));
}

void JsonPreferencesStore::setBool(bool value, const QString &key)
{
    write(key, QJsonValue(value));
}

QVariant JsonPreferencesStore::object(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return {};
    return it->toVariant();
}

std::optional<QString> JsonPreferencesStore::string(const QString &key) const
{
    // A missing key yields an undefined value, which fails isString() just as a number does.
    const QJsonValue value = m_values.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}
