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
    // Only whole leading labels: "mywww.site.org" and "news.www.example.com" are other
    // hosts than "site.org" and "news.example.com", and blocking those would block the
    // wrong ones. A repeated "www.www." is a slip of the keyboard.
    const QLatin1String www("www.");
    qsizetype start = 0;
    while (QStringView(typed).sliced(start).startsWith(www, Qt::CaseSensitive))
        start += www.size();
    return typed.sliced(start);
}

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("SiteName", text);
}

// Where a pasted address's host ends. Compiled once: a new computer checks thousands.
const QRegularExpression &hostEnd()
{
    static const QRegularExpression end(QStringLiteral("[/?#]"));
    return end;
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
    const qsizetype end = host.indexOf(hostEnd());
    if (end >= 0)
        host.truncate(end);
    // A port is no part of a hosts line.
    if (const qsizetype colon = host.lastIndexOf(QLatin1Char(':')); colon > 0)
        host.truncate(colon);
    return host;
}

// The host as typed, before QUrl converts it: a pasted address loses its scheme, its
// path and query and its user. Only the joiner rules look at it.
QString typedHostOf(const QString &text)
{
    QString host = text;
    if (const qsizetype scheme = host.indexOf(QLatin1String("://")); scheme >= 0)
        host.remove(0, scheme + 3);
    const qsizetype end = host.indexOf(hostEnd());
    if (end >= 0)
        host.truncate(end);
    if (const qsizetype at = host.lastIndexOf(QLatin1Char('@')); at >= 0)
        host.remove(0, at + 1);
    return host;
}

// UTS 46 CheckJoiners (RFC 5892 appendix A), which QUrl::toAce does not apply: a zero-width
// joiner only right after a virama; a zero-width non-joiner there too, or between letters
// that join towards it across transparent marks. Browsers refuse a name that breaks it, so
// blocking its ASCII form would block a host no browser asks for. Dots, slashes and the
// like join nothing, so the whole host can be checked at once.
bool joinersFollowTheRules(const QString &host)
{
    constexpr int virama = 9;
    const QList<uint> points = host.normalized(QString::NormalizationForm_C).toUcs4();
    const auto joining = [&points](qsizetype i) { return QChar::joiningType(points[i]); };
    for (qsizetype i = 0; i < points.size(); ++i) {
        const uint point = points[i];
        if (point != 0x200C && point != 0x200D)
            continue;
        if (i > 0 && QChar::combiningClass(points[i - 1]) == virama)
            continue;
        if (point == 0x200D)
            return false;
        qsizetype before = i - 1;
        while (before >= 0 && joining(before) == QChar::Joining_Transparent)
            --before;
        qsizetype after = i + 1;
        while (after < points.size() && joining(after) == QChar::Joining_Transparent)
            ++after;
        const bool joinsAfter = before >= 0 && (joining(before) == QChar::Joining_Left ||
                                                joining(before) == QChar::Joining_Dual);
        const bool joinsBefore = after < points.size() && (joining(after) == QChar::Joining_Right ||
                                                           joining(after) == QChar::Joining_Dual);
        if (!joinsAfter || !joinsBefore)
            return false;
    }
    return true;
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
    // UTS 46 also separates labels with the ideographic, full-width and half-width full
    // stops: they become dots before "www." and a final dot are looked for.
    QString dotted = text;
    for (const char16_t stop : {u'\u3002', u'\uFF0E', u'\uFF61'})
        dotted.replace(QChar(stop), QLatin1Char('.'));
    QString host = hostOf(dotted);
    if (dropWww)
        host = normalized(host);
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    // Nothing left once "www." is gone: nothing to add, as with an empty field.
    if (host.isEmpty())
        return {};
    if (!joinersFollowTheRules(typedHostOf(dotted))) {
        const QString reason =
            tr("a zero-width joiner or non-joiner stands where browsers do not accept one");
        return {{}, tr("\"%1\" cannot be blocked: %2.").arg(host, reason), reason};
    }
    // Non-transitional, as browsers resolve names: "faß.de" is xn--fa-hia.de, not fass.de.
    const QByteArray ascii = QUrl::toAce(host);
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

QString displayForm(const QString &entry)
{
    if (!entry.contains(QLatin1String("xn--")))
        return entry;
    // The whitelist of top-level domains is a policy against look-alike names in an
    // address bar; here the user typed the name, so .com shows as readably as .de.
    const QString unicode = QUrl::fromAce(entry.toLatin1(), QUrl::IgnoreIDNWhitelist);
    return unicode.isEmpty() ? entry : unicode;
}

bool displayOrderLess(const QString &left, const QString &right)
{
    const int byName = displayForm(left).toCaseFolded().compare(displayForm(right).toCaseFolded());
    return byName != 0 ? byName < 0 : left < right;
}

} // namespace SiteName
