// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BrowserProtection.h"

#include "PrivilegedProcess.h"

#include <QFileInfo>
#include <QPointer>

namespace {

PrivilegedProcess::Invocation invocationFor(const BrowserProtection::Setup &setup, bool on)
{
    QStringList helperArguments{QStringLiteral("browsers"),
                                on ? QStringLiteral("on") : QStringLiteral("off")};
    if (!setup.root.isEmpty())
        helperArguments << QStringLiteral("--root") << setup.root;
    PrivilegedProcess::Invocation invocation;
    if (setup.elevationProgram.isEmpty()) {
        invocation.program = setup.helper;
        invocation.arguments = helperArguments;
    } else {
        invocation.program = setup.elevationProgram;
        invocation.arguments = QStringList{setup.helper} + helperArguments;
        invocation.elevated = true;
        invocation.authenticationAgents = setup.authenticationAgents;
    }
    return invocation;
}

} // namespace

BrowserProtection::BrowserProtection(Setup setup, QObject *parent)
    : QObject(parent), m_setup(std::move(setup))
{
    if (m_setup.recordPath.isEmpty())
        m_setup.recordPath = recordPathUnder(m_setup.root);
    m_enabled = readState();
}

bool BrowserProtection::readState() const
{
    // The record exists exactly while policies of ours are in place; root's directory and
    // the record are readable by all.
    return QFileInfo::exists(m_setup.recordPath);
}

void BrowserProtection::refresh()
{
    // While a switch runs, its end reads the state.
    if (m_busy)
        return;
    const bool enabled = readState();
    // Changed elsewhere: the last failure no longer says how things stand.
    if (enabled != m_enabled)
        setErrorText(QString());
    setEnabledState(enabled);
}

void BrowserProtection::setEnabled(bool on)
{
    switchTo(on);
}

QCoro::Task<bool> BrowserProtection::switchTo(bool on)
{
    if (m_busy || !available())
        co_return false;
    setBusy(true);
    QPointer<BrowserProtection> self(this);
    const HostsRunResult result = co_await PrivilegedProcess::run(invocationFor(m_setup, on));
    if (!self)
        co_return false;
    // A refused prompt changed nothing; a partial run (a policy file left alone) changed the
    // rest: the record tells either way.
    setEnabledState(readState());
    setErrorText(result.ok ? QString() : result.screenError());
    setBusy(false);
    co_return result.ok;
}

void BrowserProtection::setEnabledState(bool value)
{
    if (m_enabled == value)
        return;
    m_enabled = value;
    Q_EMIT enabledChanged();
}

void BrowserProtection::setBusy(bool value)
{
    if (m_busy == value)
        return;
    m_busy = value;
    Q_EMIT busyChanged();
}

void BrowserProtection::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}
