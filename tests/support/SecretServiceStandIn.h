// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QList>
#include <QVariant>

// Owns org.freedesktop.secrets, the Secret Service that QtKeychain reaches through
// libsecret, on a given bus, and holds every call on every path without answering it,
// like a locked keyring whose unlock prompt nobody answers. Once told to answer, it
// refuses the held calls and every later one with an error; told that prompts are
// dismissed, it answers as gnome-keyring does when the user cancels its prompts.
class SecretServiceStandIn : public QDBusVirtualObject
{
    Q_OBJECT
public:
    SecretServiceStandIn();
    ~SecretServiceStandIn() override;

    // False when the bus or the name could not be had.
    bool registerOn(const QString &busAddress);
    void setAnswering(bool answering);
    // Answers as a keyring that needs its prompt for everything: the login keyring, which
    // holds the entry read, is locked, and the default one that a write goes to is not made
    // yet. The user cancels every prompt (Completed with dismissed true).
    void setPromptsDismissed(bool dismissed);
    // Calls that reached the stand-in so far.
    int calls() const { return m_calls; }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    void refuse(const QDBusMessage &message);
    void answerWithPrompts(const QDBusMessage &message);

    QString m_connectionName;
    bool m_answering = false;
    bool m_promptsDismissed = false;
    int m_prompts = 0;
    // What each prompt handed out completes with, by its path.
    QHash<QString, QVariant> m_promptResults;
    int m_calls = 0;
    QList<QDBusMessage> m_held;
};
