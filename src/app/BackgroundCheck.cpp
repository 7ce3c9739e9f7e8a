// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BackgroundCheck.h"

#include "base/Logging.h"
#include "storage/PreferencesStore.h"

#include <QCoroProcess>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>

// Text and argument lists are built outside the coroutines: GCC 12 cannot keep string
// literals in a coroutine frame.
namespace {

// Switches the user's background check on and off, through a systemd user timer or, where no user
// manager answers, through an autostart entry. Public requests become operations in m_queue, and
// drain() runs them one at a time, so a switch never overlaps a read. The mechanism is looked up
// when first needed and kept until refresh() forgets it. Reading the state back is what updates
// availability, the enabled flag and the error text, whose setters signal only real changes. The
// object may be deleted during any wait, so its coroutines test a QPointer before touching members
// again.
const QByteArray mainGroup = QByteArrayLiteral("[Desktop Entry]");

QString autostartTemplatePath()
{
    return QStringLiteral(":/Tarnwick/resources/app.tarnwick.Tarnwick-check.desktop");
}

// The printed word matters here, not the exit code: a manager in the state "degraded" ends
// non-zero and is still there to run the timer.
QStringList managerQuery()
{
    return {QStringLiteral("--user"), QStringLiteral("is-system-running")};
}

QStringList stateQuery()
{
    return {QStringLiteral("--user"), QStringLiteral("is-enabled"), BackgroundCheck::timerUnit()};
}

// Enabling alone would only take effect at the next start of the user manager; --now also starts
// or stops the timer at once.
QStringList switchCommand(bool on)
{
    return {QStringLiteral("--user"), on ? QStringLiteral("enable") : QStringLiteral("disable"),
            QStringLiteral("--now"), BackgroundCheck::timerUnit()};
}

// split() returns one item even for empty text, so first() is valid and no output gives an empty
// string.
QString firstLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.first().trimmed());
}

// "offline" is what systemctl says when no user manager answers.
bool managerAnswers(const QString &state)
{
    return !state.isEmpty() && state != QLatin1String("offline");
}

// "enabled-runtime" lasts until the next reboot but is on now. Other words, such as "disabled" or
// "masked", count as off.
bool enabledState(const QString &state)
{
    return state == QLatin1String("enabled") || state == QLatin1String("enabled-runtime");
}

// Returns an empty string for success. The tests follow how far the run got, because an exit code
// means something only after a normal exit. A run killed for taking too long still has finished ==
// false and is reported as late, not as crashed.
QString describeRun(const QProcess &process, bool started, bool finished, const QByteArray &errors)
{
    const QString program = QDir(process.program()).dirName();
    if (!started)
        return QStringLiteral("%1 could not be started: %2").arg(program, process.errorString());
    if (!finished)
        return QStringLiteral("%1 did not finish in time").arg(program);
    if (process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("%1 crashed").arg(program);
    if (process.exitCode() == 0)
        return {};
    const QString said = firstLine(errors);
    return said.isEmpty()
               ? QStringLiteral("%1 ended with code %2").arg(program).arg(process.exitCode())
               : said;
}

QString notInstalled()
{
    return QStringLiteral("%1 is not installed for this user's service manager")
        .arg(BackgroundCheck::timerUnit());
}

// A line without an equals sign gives an empty key, which matches no name looked for. A commented
// "#Hidden=true" gives "#Hidden" and is passed over as well.
QString key(const QByteArray &line)
{
    const qsizetype equals = line.indexOf('=');
    return equals < 0 ? QString() : QString::fromUtf8(line.left(equals).trimmed());
}

// Cuts at the first equals sign, so "Exec=a --b=c" gives "a --b=c". Callers match the key first; a
// line with no equals sign would come back whole.
QByteArray value(const QByteArray &line)
{
    return line.mid(line.indexOf('=') + 1).trimmed();
}

// Off when the main group says Hidden=true, or X-GNOME-Autostart-enabled=false as older
// GNOME settings write it.
bool entryTurnedOff(const QByteArray &entry)
{
    bool inMain = false;
    for (const QByteArray &raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Other groups, such as desktop actions, may carry the same key names; only lines
            // under the main header count.
            inMain = line == mainGroup;
            continue;
        }
        if (!inMain)
            continue;
        const QString name = key(line);
        // The first line that says off decides; a later Hidden=false does not undo it.
        if (name == QLatin1String("Hidden") && value(line) == "true")
            return true;
        if (name == QLatin1String("X-GNOME-Autostart-enabled") && value(line) == "false")
            return true;
    }
    return false;
}

// The entry with one Hidden= line right after the main group's header, everything else
// kept as it was.
QByteArray entryWithHidden(const QByteArray &entry, bool hidden)
{
    QList<QByteArray> lines;
    bool inMain = false;
    for (const QByteArray &raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inMain = line == mainGroup;
            lines << raw;
            if (inMain)
                lines << (hidden ? QByteArrayLiteral("Hidden=true")
                                 : QByteArrayLiteral("Hidden=false"));
            continue;
        }
        // Old switches are dropped from the main group, since the new line already follows the
        // header. A leftover X-GNOME-Autostart-enabled=false would make entryTurnedOff() report
        // off right after switching on.
        const QString name = key(line);
        if (inMain &&
            (name == QLatin1String("Hidden") || name == QLatin1String("X-GNOME-Autostart-enabled")))
            continue;
        // The raw line is kept, not the trimmed one, so indentation and line endings survive.
        lines << raw;
    }
    return lines.join('\n');
}

} // namespace

BackgroundCheck::Setup BackgroundCheck::defaultSetup()
{
    Setup setup;
    // In Qt's test mode systemctl stays empty, which makes findMechanism() choose autostart, and
    // Qt points the configuration folder at a test location. Tests therefore do not reach the
    // user's real timer.
    if (!QStandardPaths::isTestModeEnabled())
        setup.systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty())
        setup.autostartDir = config + QStringLiteral("/autostart");
    return setup;
}

BackgroundCheck::BackgroundCheck(Setup setup, QObject *parent)
    : QObject(parent), m_setup(std::move(setup))
{}

BackgroundCheck::~BackgroundCheck() = default;

QString BackgroundCheck::autostartFile() const
{
    return m_setup.autostartDir.isEmpty()
               ? QString()
               : m_setup.autostartDir + QLatin1Char('/') + autostartFileName();
}

void BackgroundCheck::refresh()
{
    enqueue([this] {
        // Forgotten inside the operation rather than in refresh() itself, so an operation already
        // under way keeps the mechanism it started with.
        m_mechanism = Mechanism::Unknown;
        return readState();
    });
}

void BackgroundCheck::setEnabled(bool on)
{
    if (!m_setup.unavailableReason.isEmpty())
        return;
    // Any explicit choice, off included, settles the matter. It is recorded before the switch is
    // queued, so that a set-up still waiting its turn finds it and does not turn the check back
    // on.
    markSetUp();
    enqueue([this, on] { return change(on); });
}

// May be called at every sign-in: a set-up that is already queued or recorded in the preferences
// makes it do nothing.
void BackgroundCheck::setUpAfterSignIn()
{
    // The timer runs the installed tarnwick on /etc/hosts: a sandbox or build-tree run
    // must not turn it on for the user.
    if (!m_setup.unavailableReason.isEmpty() || m_setUpQueued || setUp())
        return;
    m_setUpQueued = true;
    enqueue([this] { return setUpOnce(); });
}

void BackgroundCheck::enqueue(Operation operation)
{
    const bool wasBusy = busy();
    m_queue.append(std::move(operation));
    // A running drain() picks the new operation up in its loop; starting a second one would let
    // two operations overlap.
    if (!m_running)
        drain();
    else if (!wasBusy)
        Q_EMIT busyChanged();
}

QCoro::Task<void> BackgroundCheck::drain()
{
    QPointer<BackgroundCheck> self(this);
    m_running = true;
    Q_EMIT busyChanged();
    while (!m_queue.isEmpty()) {
        // Taken off the list and held in this frame, because new requests may be appended while it
        // runs.
        const Operation operation = m_queue.takeFirst();
        co_await operation();
        if (!self)
            co_return;
    }
    // Cleared before the signal, so that a slot which queues something new starts a fresh drain()
    // instead of leaving it in the list.
    m_running = false;
    Q_EMIT busyChanged();
}

QCoro::Task<void> BackgroundCheck::findMechanism()
{
    QPointer<BackgroundCheck> self(this);
    bool manager = false;
    if (!m_setup.systemctl.isEmpty()) {
        const Outcome answer = co_await systemctl(managerQuery());
        if (!self)
            co_return;
        // A systemctl that could not be started prints nothing, which counts as no manager, just
        // like "offline".
        manager = managerAnswers(firstLine(answer.output));
    }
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
    const Outcome answer = co_await systemctl(stateQuery());
    if (!self)
        co_return;
    // is-enabled names the state even when it ends non-zero ("disabled"); it names none
    // for a unit that is not installed.
    const QString state = firstLine(answer.output);
    // Example: "disabled" means available and off, with no error. Empty output means unavailable,
    // and the error is either that the timer is not installed or, if the run itself failed, what
    // went wrong with it.
    setAvailable(!state.isEmpty());
    setEnabledState(enabledState(state));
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
        // readAutostartState() clears the error text, so a failed write's message is saved here
        // and put back after the state is read.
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
    const Outcome switched = co_await systemctl(switchCommand(on));
    if (!self)
        co_return;
    // The state is read back rather than assumed from the command. This also resets the error
    // text, which is why a failed switch is reported only afterwards.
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
    // Cleared at the start, so that a later sign-in can queue another attempt if this one gives
    // up.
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
        // Awaited directly, not queued: this already runs as a queued operation, and another one
        // would start only after it had ended.
        co_await change(true);
        if (!self)
            co_return;
    }
    // Recorded only when the check is really on; after a failed switch the next sign-in tries
    // again.
    if (m_enabled)
        markSetUp();
}

QCoro::Task<BackgroundCheck::Outcome> BackgroundCheck::systemctl(QStringList arguments)
{
    // Read before the first wait. From then on only locals are used, so this coroutine needs no
    // QPointer test.
    const std::chrono::milliseconds timeout = m_setup.processTimeout;
    // Lives in this frame, so that the run ends cleanly even if this object goes first.
    auto process = std::make_unique<QProcess>();
    const bool started =
        co_await qCoro(*process).start(m_setup.systemctl, arguments, QIODevice::ReadOnly);
    bool finished = false;
    if (started)
        finished = co_await qCoro(*process).waitForFinished(timeout);
    if (started && !finished) {
        // The second wait gives the killed process up to five seconds to end before it is
        // destroyed. Its result is ignored, since the run has failed either way.
        process->kill();
        co_await qCoro(*process).waitForFinished(std::chrono::seconds(5));
    }
    Outcome outcome;
    outcome.output = process->readAllStandardOutput();
    outcome.problem = describeRun(*process, started, finished, process->readAllStandardError());
    // finished accepts any exit code, ok only zero. is-enabled printing "disabled" with code 1 is
    // finished but not ok, and readState() can still use its output.
    outcome.finished = started && finished && process->exitStatus() == QProcess::NormalExit;
    outcome.ok = outcome.finished && outcome.problem.isEmpty();
    co_return outcome;
}

void BackgroundCheck::readAutostartState()
{
    // Set first because the next step reads m_available, which stays false when the setup gives a
    // reason against switching. A missing file then simply means off.
    setAvailable(!m_setup.autostartDir.isEmpty());
    QFile file(autostartFile());
    setEnabledState(m_available && file.open(QIODevice::ReadOnly) &&
                    !entryTurnedOff(file.readAll()));
    setErrorText({});
}

// Switching off also writes the file, with Hidden=true, rather than deleting it. An existing entry
// is the starting point, so the user's other changes to it are kept; the shipped one is used only
// when there is none.
bool BackgroundCheck::writeAutostart(bool on)
{
    if (m_setup.autostartDir.isEmpty()) {
        setErrorText(tr("There is no autostart folder for this user."));
        return false;
    }
    QByteArray entry;
    QFile existing(autostartFile());
    if (existing.open(QIODevice::ReadOnly))
        entry = existing.readAll();
    // A file of someone else's making that is no entry at all is replaced.
    if (!entry.contains(mainGroup)) {
        QFile shipped(autostartTemplatePath());
        if (!shipped.open(QIODevice::ReadOnly)) {
            setErrorText(tr("The autostart entry is missing from this build."));
            return false;
        }
        entry = shipped.readAll();
    }
    QDir().mkpath(m_setup.autostartDir);
    QSaveFile file(autostartFile());
    // QSaveFile writes to a temporary file and replaces the entry only in commit(), so a failure
    // on the way leaves the old entry intact.
    if (!file.open(QIODevice::WriteOnly) || file.write(entryWithHidden(entry, !on)) < 0 ||
        !file.commit()) {
        setErrorText(tr("The autostart entry could not be written: %1").arg(file.errorString()));
        qCWarning(lcApp).noquote() << m_errorText;
        return false;
    }
    setErrorText({});
    return true;
}

bool BackgroundCheck::setUp() const
{
    return m_setup.preferences && m_setup.preferences->object(setUpKey()).toBool();
}

// Without a preferences store nothing is remembered, and setUp() keeps answering false.
void BackgroundCheck::markSetUp()
{
    if (m_setup.preferences && !setUp())
        m_setup.preferences->setBool(true, setUpKey());
}

// The value is stored before the signal, so slots that read it back see the new state.
void BackgroundCheck::setEnabledState(bool value)
{
    if (m_enabled == value)
        return;
    m_enabled = value;
    Q_EMIT enabledChanged();
}

void BackgroundCheck::setAvailable(bool value)
{
    // A reason against switching overrides whatever was found, so a run that must not switch never
    // shows the check as available.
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
    m_errorText = text;
    Q_EMIT errorTextChanged();
}
