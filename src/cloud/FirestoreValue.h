// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Firestore's typed values in REST form ({"booleanValue": true}, ...): built for writes,
// read strictly (a value of another kind is no value).
namespace FirestoreValue {

QJsonObject boolean(bool value);
QJsonObject string(const QString &value);
// RFC 3339 in UTC with milliseconds.
QJsonObject timestamp(const QDateTime &value);
// An arrayValue of mapValues, each map given as its fields.
QJsonObject arrayOfMaps(const QList<QJsonObject> &maps);

// The value of `name` in a fields object (a document's "fields" or a map's fields).
std::optional<bool> toBool(const QJsonObject &fields, const QString &name);
std::optional<QString> toString(const QJsonObject &fields, const QString &name);
// Invalid when missing or not a timestamp.
QDateTime toTimestamp(const QJsonObject &fields, const QString &name);
// The fields of each mapValue in an arrayValue; entries of another kind are skipped.
QList<QJsonObject> toMaps(const QJsonObject &fields, const QString &name);

// The "fields" of a document as the REST API returns it.
QJsonObject fieldsOf(const QJsonObject &document);

} // namespace FirestoreValue
