#pragma once

#include "PreferencesStore.h"

#include <QJsonObject>

// Preferences kept as one JSON object in the per-user config directory. Every write
// replaces the file atomically, so a crash or a full disk never leaves half a file.
class JsonPreferencesStore : public PreferencesStore
{
public:
    // The file name defaults to preferences.json in QStandardPaths::AppConfigLocation.
    explicit JsonPreferencesStore(QString filePath = defaultFilePath());

    static QString defaultFilePath();

    void setObject(const QVariant &value, const QString &key) override;
    void setBool(bool value, const QString &key) override;
    QVariant object(const QString &key) const override;
    std::optional<QString> string(const QString &key) const override;

    QString filePath() const { return m_filePath; }

private:
    void load();
    void write(const QString &key, const QJsonValue &value);

    QString m_filePath;
    QJsonObject m_values;
};
