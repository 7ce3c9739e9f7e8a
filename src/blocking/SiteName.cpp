// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SiteName.h"

#include "helper/HostName.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

#include <idn2.h>

#include <algorithm>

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

// The host of a pasted address, as typed: "https://user@www.example.com:8443/watch?v=1"
// gives "www.example.com"; a bare "example.com/path" gives "example.com". The host is
// taken by hand, not through QUrl, which converts it on its own terms first.
QString hostOf(const QString &text)
{
    QString host = text;
    const qsizetype scheme = host.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        host.remove(0, scheme + 3);
    const qsizetype end = host.indexOf(hostEnd());
    if (end >= 0)
        host.truncate(end);
    if (scheme >= 0) {
        if (const qsizetype at = host.lastIndexOf(QLatin1Char('@')); at >= 0)
            host.remove(0, at + 1);
        // An address in brackets ("[::1]:8080") keeps its colons, for the refusal to show.
        if (host.startsWith(QLatin1Char('['))) {
            if (const qsizetype close = host.indexOf(QLatin1Char(']')); close > 0)
                host.truncate(close + 1);
            return host;
        }
    }
    // A port is no part of a hosts line.
    if (const qsizetype colon = host.lastIndexOf(QLatin1Char(':')); colon > 0)
        host.truncate(colon);
    return host;
}

// Whether an ASCII label is one browsers look up (UTS 46's checks with the STD3 rules):
// letters, digits and hyphens, none first or last, 1 to 63 of them. An underscore, which
// some hosts carry, is left for HostName's rules to name.
bool asciiLabelLookedUp(QStringView label)
{
    const auto allowed = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
    };
    return !label.isEmpty() && label.size() <= 63 && !label.startsWith(QLatin1Char('-')) &&
           !label.endsWith(QLatin1Char('-')) && std::all_of(label.begin(), label.end(), allowed);
}

// One label in its ASCII form, as browsers look names up: UTS 46 non-transitional ("faß"
// is not "fass"), with the STD3 rules and the CONTEXTJ rules (a zero-width joiner or
// non-joiner only where the script joins letters around it). An ASCII label needs no
// mapping once lowered; libidn2 would also refuse hyphens in its third and fourth places,
// which browsers accept ("r3---sn-abc.googlevideo.com").
struct AsciiLabel
{
    QByteArray ascii;
    int error = IDN2_OK;
};

AsciiLabel asciiLabel(QStringView label)
{
    if (std::all_of(label.begin(), label.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return {label.toLatin1(), asciiLabelLookedUp(label) ? IDN2_OK : IDN2_DISALLOWED};
    const QByteArray utf8 = label.toUtf8();
    uint8_t *converted = nullptr;
    const int error = idn2_lookup_u8(reinterpret_cast<const uint8_t *>(utf8.constData()),
                                     &converted, IDN2_NONTRANSITIONAL | IDN2_USE_STD3_ASCII_RULES);
    AsciiLabel result{error == IDN2_OK ? QByteArray(reinterpret_cast<const char *>(converted))
                                       : QByteArray(),
                      error};
    idn2_free(converted);
    // Symbols IDNA 2008 leaves out (☃, ❤) are valid under UTS 46, and browsers look such
    // names up: a list that refused them could not block them. Qt's UTS 46 conversion
    // gives their form; a joiner out of place, a bidi fault or a hyphen is still refused.
    if (result.error == IDN2_DISALLOWED && !label.contains(QChar(0x200C)) &&
        !label.contains(QChar(0x200D))) {
        const QByteArray ace = QUrl::toAce(label.toString());
        if (ace.startsWith("xn--") && !ace.contains('.'))
            result = {ace, IDN2_OK};
    }
    // A label of characters UTS 46 maps to nothing (soft hyphens) is an empty one.
    if (result.error == IDN2_OK && result.ascii.isEmpty())
        result.error = IDN2_DISALLOWED;
    return result;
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
    QByteArrayList labels;
    bool misplacedJoiner = false;
    bool converted = true;
    for (const QStringView label : QStringView(host).split(QLatin1Char('.'))) {
        const AsciiLabel one = asciiLabel(label);
        misplacedJoiner =
            misplacedJoiner || one.error == IDN2_CONTEXTJ || one.error == IDN2_CONTEXTJ_NO_RULE;
        converted = converted && one.error == IDN2_OK;
        labels.append(one.ascii);
    }
    const QByteArray ascii = labels.join('.');
    // Browsers refuse such a name, so blocking its ASCII form would block a host no browser
    // asks for.
    if (misplacedJoiner) {
        const QString reason =
            tr("a zero-width joiner or non-joiner stands where browsers do not accept one");
        return {{}, tr("\"%1\" cannot be blocked: %2.").arg(host, reason), reason};
    }
    if (!converted)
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
