// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SiteName.h"

#include "helper/HostName.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

namespace SiteName {

QString normalized(const QString &typed)
{
    QString site = typed;
    // Scanning left to right, occurrences cannot overlap; removing them all at once also
    // means a "www." formed by joining the parts around a removed one stays.
    site.remove(QStringLiteral("www."), Qt::CaseSensitive);
    return site;
}

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("SiteName", text);
}

// The host of a pasted address: "https://www.example.com/watch?v=1" gives
// "www.example.com"; a bare "example.com/path" gives "example.com".
QString hostOf(const QString &text)
{
    if (text.contains(QLatin1String("://"))) {
        const QUrl url(text, QUrl::StrictMode);
        return url.isValid() ? url.host(QUrl::FullyDecoded) : QString();
    }
    QString host = text;
    const qsizetype end = host.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        host.truncate(end);
    // A port is no part of a hosts line.
    if (const qsizetype colon = host.lastIndexOf(QLatin1Char(':')); colon > 0)
        host.truncate(colon);
    return host;
}

// The text as the refusal quotes it: on one line, control characters as C escapes.
QString oneLine(const QString &text)
{
    QString line;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\n':
            line += QLatin1String("\\n");
            break;
        case '\r':
            line += QLatin1String("\\r");
            break;
        case '\t':
            line += QLatin1String("\\t");
            break;
        case 0:
            line += QLatin1String("\\0");
            break;
        default:
            if (c.category() == QChar::Other_Control)
                line += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                line += c;
        }
    }
    return line;
}

Checked checkText(const QString &typed, bool dropWww)
{
    const QString text = typed.trimmed().toLower();
    if (text.isEmpty())
        return {};
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return {{},
                    tr("\"%1\" cannot be blocked: a website name has no spaces or line breaks.")
                        .arg(oneLine(text)),
                    tr("a website name has no spaces or line breaks")};
    }
    QString host = hostOf(text);
    if (dropWww)
        host = normalized(host);
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    // Nothing left once "www." is gone: nothing to add, as with an empty field.
    if (host.isEmpty())
        return {};
    const QByteArray ascii = QUrl::toAce(host, QUrl::AceTransitionalProcessing);
    if (ascii.isEmpty())
        return {{}, tr("\"%1\" is not a website name.").arg(host), tr("not a website name")};
    const QString refusal = QString::fromStdString(
        HostName::refusal(std::string_view(ascii.constData(), size_t(ascii.size()))));
    if (!refusal.isEmpty())
        return {{}, tr("\"%1\" cannot be blocked: %2.").arg(host, refusal), refusal};
    return {QString::fromLatin1(ascii), {}, {}};
}

} // namespace

Checked check(const QString &typed)
{
    return checkText(typed, true);
}

Checked hostForm(const QString &entry)
{
    return checkText(entry, false);
}

QStringList bothForms(const QString &entry)
{
    const Checked checked = hostForm(entry);
    if (!checked.ok())
        return {entry};
    const QString www = QStringLiteral("www.") + checked.host;
    if (hostForm(www).ok())
        return {entry, www};
    return {entry};
}

} // namespace SiteName
