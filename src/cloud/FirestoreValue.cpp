// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FirestoreValue.h"

#include <QTimeZone>

namespace {

// Converts between Qt values and the one-key JSON objects in which Firestore's REST API carries
// typed values. The builders wrap a value under the name of its kind; the readers go through
// typed(), which looks up a field and then the member for the wanted kind. toObject() gives an
// empty object for anything that is no object, so a missing field, a malformed one and one of
// another kind all come out as an undefined value, and a single type check in the reader covers
// them.
QJsonValue typed(const QJsonObject &fields, const QString &name, QLatin1String kind)
{
    return fields.value(name).toObject().value(kind);
}

} // namespace

namespace FirestoreValue {

QJsonObject boolean(bool value)
{
    return {{QStringLiteral("booleanValue"), value}};
}

QJsonObject string(const QString &value)
{
    return {{QStringLiteral("stringValue"), value}};
}

QJsonObject timestamp(const QDateTime &value)
{
    // The quoted 'Z' is plain text in the format, so the conversion to UTC has to come first:
    // 14:00 at +02:00 is written as 12:00:00.000Z.
    return {{QStringLiteral("timestampValue"),
             value.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'"))}};
}

QJsonObject arrayOfMaps(const QList<QJsonObject> &maps)
{
    QJsonArray values;
    for (const QJsonObject &fields : maps)
        values.append(QJsonObject{
            {QStringLiteral("mapValue"), QJsonObject{{QStringLiteral("fields"), fields}}}});
    // An empty array is sent without "values", as the server itself answers it.
    QJsonObject array;
    if (!values.isEmpty())
        array.insert(QStringLiteral("values"), values);
    return {{QStringLiteral("arrayValue"), array}};
}

std::optional<bool> toBool(const QJsonObject &fields, const QString &name)
{
    const QJsonValue value = typed(fields, name, QLatin1String("booleanValue"));
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<QString> toString(const QJsonObject &fields, const QString &name)
{
    const QJsonValue value = typed(fields, name, QLatin1String("stringValue"));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QDateTime toTimestamp(const QJsonObject &fields, const QString &name)
{
    const QJsonValue value = typed(fields, name, QLatin1String("timestampValue"));
    if (!value.isString())
        return {};
    // The server sends up to nanoseconds; Qt reads at most milliseconds.
    QString text = value.toString();
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        qsizetype end = dot + 1;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        // Keeps the dot and at most three digits, then puts the zone back: "10:00:00.123456789Z"
        // becomes "10:00:00.123Z", and a shorter fraction stays as it is.
        text = text.left(dot) + text.mid(dot, qMin<qsizetype>(end - dot, 4)) + text.mid(end);
    }
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time.toUTC() : QDateTime();
}

QList<QJsonObject> toMaps(const QJsonObject &fields, const QString &name)
{
    QList<QJsonObject> maps;
    // A missing field and an arrayValue without "values" both fall through to an empty list.
    const QJsonArray values = typed(fields, name, QLatin1String("arrayValue"))
                                  .toObject()
                                  .value(QLatin1String("values"))
                                  .toArray();
    for (const QJsonValue &value : values) {
        const QJsonValue map = value.toObject().value(QLatin1String("mapValue"));
        // A mapValue without "fields" still adds an empty object.
        if (map.isObject())
            maps.append(map.toObject().value(QLatin1String("fields")).toObject());
    }
    return maps;
}

QJsonObject fieldsOf(const QJsonObject &document)
{
    return document.value(QLatin1String("fields")).toObject();
}

} // namespace FirestoreValue
