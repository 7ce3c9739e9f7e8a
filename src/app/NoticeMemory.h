// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "NoticeDecision.h"
#include "storage/JsonPreferencesStore.h"

// What was last said of each kind and the notification that said it, shared by every
// Tarnwick process of the user (windows, the background check, the offer to unblock): in
// the user's runtime directory, since notification ids mean nothing after the session.
// Every change goes through the store's locked update.
class NoticeMemory
{
public:
    using Kind = NoticeDecision::Kind;

    static QString defaultPath();
    explicit NoticeMemory(QString path = defaultPath());

    NoticeDecision::Said said() const;
    QString fact(Kind kind) const;
    // The notification last posted of this kind (0 for none): the next one replaces it.
    quint32 id(Kind kind) const;
    // Notes `fact` as said; false when it already was (another process said it first).
    bool claim(Kind kind, const QString &fact);
    void setId(Kind kind, quint32 id);
    // The fact is news again; the id stays, for the next one to replace.
    void forget(Kind kind);

private:
    JsonPreferencesStore m_store;
};
