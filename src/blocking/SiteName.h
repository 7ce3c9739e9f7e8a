// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

namespace SiteName {

// Leading "www." labels removed; case-sensitive; nothing else changes.
QString normalized(const QString &typed);

// What a typed site becomes before it is listed or sent to the hosts helper.
struct Checked
{
    // The host name to list: lower case, ASCII (punycode) form, "www." removed.
    QString host;
    // Why the text is not a host name (shown under the entry field); empty when it is.
    QString refusal;
    // The same reason without the text it is about, for a line beside that text.
    QString reason;

    bool ok() const { return refusal.isEmpty() && !host.isEmpty(); }
};

// Trims the text, lower-cases it, reduces a pasted URL to its host, removes a leading "www." as
// normalized() does and converts an internationalised name to its ASCII form; then
// checks it with the same rules as the hosts helper. Empty text gives an empty host
// and no refusal.
Checked check(const QString &typed);

// The same conversion and check for a name already chosen (a listed site or its "www."
// form), which keeps its "www.".
Checked hostForm(const QString &entry);

// The names whose hosts lines block a listed site: the entry and its "www." form. A
// "www." form that is not a host name (it would be over 253 characters) is left out; an
// entry that is not one stays, for the hosts-file run to report.
QStringList bothForms(const QString &entry);

// How a listed site reads on screen: an internationalised name in Unicode
// (xn--bcher-kva.de as bücher.de), whatever its top-level domain; anything else as it is.
QString displayForm(const QString &entry);

// The one order of the list wherever it is shown: by displayForm, ignoring case, then
// by the entry itself. The same on every computer (no locale's collation).
bool displayOrderLess(const QString &left, const QString &right);

} // namespace SiteName
