#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The small per-user key/value store that outlives a run. Values keep their type:
// text (QString), Boolean (bool), number (double) and array (QVariantList of those).
class PreferencesStore
{
public:
    virtual ~PreferencesStore() = default;

    virtual void setObject(const QVariant &value, const QString &key) = 0;
    virtual void setBool(bool value, const QString &key) = 0;
    // An invalid QVariant when the key is missing.
    virtual QVariant object(const QString &key) const = 0;
    // Only a stored text answers; any other kind reads as none.
    virtual std::optional<QString> string(const QString &key) const = 0;
};
