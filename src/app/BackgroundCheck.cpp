// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BackgroundCheck.h"

#include "base/Logging.h"
#include "storage/PreferencesStore.h"

#include <QPointer>
#include <QStandardPaths>

// Text is built outside the coroutines: GCC 12 cannot keep string literals in a
// coroutine frame.
namespace {

// Keeps the shown state of the periodic check in step with the system and switches it on request.
// Public calls only queue operations; drain() runs them one at a time, so they can share the
// mechanism, state and error text without overlapping. An operation first finds the mechanism if
// it is unknown, then reads or changes through systemd or the autostart entry, and a change ends
// by reading the state back. A stored preference keeps the automatic setup from overriding the
// user's choice.
QString notInstalled()
{
    return QStringLiteral("%1 is not installed for this user's service manager")
        .arg(BackgroundCheck::timerUnit());
}

} // namespace

BackgroundCheck::Setup BackgroundCheck::defaultSetup()
{
    Setup setup;
    if (!QStandardPaths::isTestModeEnabled())
        setup.systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty())
        setup.autostartDir = config + QStringLiteral("/autostart");
    return setup;
}

// The units and the entry read m_setup, not the moved-from parameter, so m_setup must stay
// declared before them.
BackgroundCheck::BackgroundCheck(Setup setup, QObject *parent)
    : QObject(parent), m_setup(std::move(setup)),
      m_units(m_setup.systemctl, m_setup.processTimeout), m_autostart(m_setup.autostartDir)
{}

BackgroundCheck::~BackgroundCheck() = default;

void BackgroundCheck::refresh()
{
    enqueue([this] {
        // Reset inside the operation, not at the call, so that a change still running ahead of it
        // keeps the mechanism it started with.
        m_mechanism = Mechanism::Unknown;
        return readState();
    });
}

void BackgroundCheck::setEnabled(bool on)
{
    if (!m_setup.unavailableReason.isEmpty())
        return;
    // Marked before queueing: a setup already waiting in the queue then sees the user's choice and
    // stops.
    markSetUp();
    enqueue([this, on] { return change(on); });
}

void BackgroundCheck::setUpAfterSignIn()
{
    // The timer runs the installed tarnwick on /etc/hosts: a sandbox or build-tree run
    // must not turn it on for the user.
    if (!m_setup.unavailableReason.isEmpty() || m_setUpQueued || setUp())
        return;
    // Holds off a second setup while one waits; setUpOnce() clears it when its turn comes.
    m_setUpQueued = true;
    enqueue([this] { return setUpOnce(); });
}

void BackgroundCheck::enqueue(Operation operation)
{
    const bool wasBusy = busy();
    m_queue.append(std::move(operation));
    if (!m_running)
        drain();
    else if (!wasBusy)
        Q_EMIT busyChanged();
}

QCoro::Task<void> BackgroundCheck::drain()
{
    // The object may be deleted while an operation is awaited, so members are touched afterwards
    // only if this pointer is still set. The other coroutines here do the same.
    QPointer<BackgroundCheck> self(this);
    m_running = true;
    Q_EMIT busyChanged();
    while (!m_queue.isEmpty()) {
        const Operation operation = m_queue.takeFirst();
        co_await operation();
        if (!self)
            co_return;
    }
    m_running = false;
    Q_EMIT busyChanged();
}

QCoro::Task<void> BackgroundCheck::findMechanism()
{
    QPointer<BackgroundCheck> self(this);
    const bool manager = co_await m_units.managerAnswers();
    if (!self)
        co_return;
    m_mechanism = manager ? Mechanism::Systemd : Mechanism::Autostart;
}

QCoro::Task<void> BackgroundCheck::readState()
{
    QPointer<BackgroundCheck> self(this);
    if (m_mechanism == Mechanism::Unknown) {
        co_await findMechanism();
        if (!self)
            co_return;
    }
    if (m_mechanism == Mechanism::Autostart) {
        readAutostartState();
        co_return;
    }
    const SystemdUserUnits::Outcome answer = co_await m_units.enabledState(timerUnit());
    if (!self)
        co_return;
    const QString state = SystemdUserUnits::firstLine(answer.output);
    // Any state at all, enabled or not, means there is a timer to switch. An empty answer means
    // either that systemctl finished without naming a state or that it did not finish, and the
    // error text below tells the two apart.
    setAvailable(!state.isEmpty());
    setEnabledState(SystemdUserUnits::isEnabled(state));
    if (!state.isEmpty())
        setErrorText({});
    else
        setErrorText(answer.finished ? notInstalled() : answer.problem);
}

QCoro::Task<void> BackgroundCheck::change(bool on)
{
    QPointer<BackgroundCheck> self(this);
    if (m_mechanism == Mechanism::Unknown) {
        co_await readState();
        if (!self)
            co_return;
    }
    if (m_mechanism == Mechanism::Autostart) {
        const bool written = writeAutostart(on);
        // Kept aside because readAutostartState() clears the error text.
        const QString problem = m_errorText;
        readAutostartState();
        if (!written)
            setErrorText(problem);
        co_return;
    }
    if (!m_available) {
        // Nothing to switch; read again in case the package was installed meanwhile.
        co_await readState();
        if (!self || !m_available)
            co_return;
    }
    const SystemdUserUnits::Outcome switched = co_await m_units.setEnabled(timerUnit(), on);
    if (!self)
        co_return;
    // The state is read back even after a failed switch, so that enabled shows what systemd
    // reports, not what was asked for. The switch's own problem is set afterwards, since the read
    // replaces the error text.
    co_await readState();
    if (!self)
        co_return;
    if (!switched.ok) {
        qCWarning(lcApp).noquote()
            << "the background check could not be switched:" << switched.problem;
        setErrorText(switched.problem);
    }
}

QCoro::Task<void> BackgroundCheck::setUpOnce()
{
    QPointer<BackgroundCheck> self(this);
    m_setUpQueued = false;
    // The user may have chosen while this waited its turn.
    if (setUp())
        co_return;
    if (m_mechanism == Mechanism::Unknown) {
        co_await readState();
        if (!self)
            co_return;
    }
    // Where the timer is not installed yet, a later start with it installed sets it up.
    if (!m_available)
        co_return;
    if (!m_enabled) {
        co_await change(true);
        if (!self)
            co_return;
    }
    // Remembered only once the state read back says enabled: a failed switch leaves the key unset,
    // and a later sign-in tries again.
    if (m_enabled)
        markSetUp();
}

void BackgroundCheck::readAutostartState()
{
    setAvailable(m_autostart.hasFolder());
    // Uses m_available as just set, so without a folder the check also shows as off.
    setEnabledState(m_available && m_autostart.isOn());
    setErrorText({});
}

bool BackgroundCheck::writeAutostart(bool on)
{
    QString error;
    switch (m_autostart.write(on, &error)) {
    case AutostartEntry::Written::Ok:
        setErrorText({});
        return true;
    case AutostartEntry::Written::NoFolder:
        setErrorText(tr("There is no autostart folder for this user."));
        return false;
    case AutostartEntry::Written::NoTemplate:
        setErrorText(tr("The autostart entry is missing from this build."));
        return false;
    case AutostartEntry::Written::WriteFailed:
        // The one failure with a system message to add; it is reported and logged below.
        break;
    }
    setErrorText(tr("The autostart entry could not be written: %1").arg(error));
    qCWarning(lcApp).noquote() << m_errorText;
    return false;
}

bool BackgroundCheck::setUp() const
{
    // Without preferences nothing is remembered, and this stays false.
    return m_setup.preferences && m_setup.preferences->object(setUpKey()).toBool();
}

void BackgroundCheck::markSetUp()
{
    if (m_setup.preferences && !setUp())
        m_setup.preferences->setBool(true, setUpKey());
}

void BackgroundCheck::setEnabledState(bool value)
{
    if (m_enabled == value)
        return;
    m_enabled = value;
    Q_EMIT enabledChanged();
}

void BackgroundCheck::setAvailable(bool value)
{
    // With an unavailable reason set, the check never shows as available, whatever the system
    // answered.
    value = value && m_setup.unavailableReason.isEmpty();
    if (m_available == value)
        return;
    m_available = value;
    Q_EMIT availableChanged();
}

void BackgroundCheck::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    // Stored before the signal, so that a handler reading the property gets the new text.
    m_errorText = text;
    Q_EMIT errorTextChanged();
}
