// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DailyGoals.h"

#include "GoalDocumentPath.h"
#include "RecordFreshness.h"
#include "accounts/AccountService.h"
#include "base/ListModelChange.h"
#include "base/Logging.h"
#include "blocking/AdministratorConsent.h"
#include "storage/PreferencesStore.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <algorithm>

namespace {

GoalChange changeOf(GoalChange::Kind kind, const QString &title, bool done = false)
{
    GoalChange change;
    change.kind = kind;
    change.title = title;
    change.done = done;
    return change;
}

// A tick counts only on the day the daily check reads. While this computer's day and the
// server's differ the check needs both, and a tick would land on one of them only (a day
// that may be tomorrow here): it is refused until the clocks agree.
QString tickDayRefusal(const ServerDay &serverDay)
{
    const QDateTime now = serverDay.now();
    const QDate serverDate = serverDay.serverDayIfOther(now);
    if (!serverDate.isValid())
        return {};
    return DailyGoals::tr("Not ticked: this computer's day (%1) is not the server's (%2). Set this "
                          "computer's clock and time zone right, then tick again.")
        .arg(QLocale().toString(DayText::dayOf(now), QLocale::ShortFormat),
             QLocale().toString(serverDate, QLocale::ShortFormat));
}

} // namespace

DailyGoals::DailyGoals(AccountService *accounts, FirestoreClient *client,
                       PreferencesStore *preferences, QObject *parent)
    : QAbstractListModel(parent), m_accounts(accounts), m_client(client),
      m_preferences(preferences), m_serverDay(&client->serverClock()), m_notice(preferences),
      m_sender(client, preferences, &m_serverDay, &m_notice)
{
    connect(&m_sender, &GoalChangeSender::retryDue, this, [this] { sendPending(); });
    connect(&m_sender, &GoalChangeSender::pendingChanged, this, &DailyGoals::pendingChanged);
    connect(&m_sender, &GoalChangeSender::droppedChanged, this, &DailyGoals::droppedTextChanged);
    m_freeRemovalEnds.setSingleShot(true);
    connect(&m_freeRemovalEnds, &QTimer::timeout, this, &DailyGoals::followFreeRemovals);
    // Whatever changed the rows: the count follows them.
    const auto followDoneCount = [this] {
        if (const int done = doneCount(); done != m_doneCount) {
            m_doneCount = done;
            Q_EMIT doneCountChanged();
        }
    };
    connect(this, &QAbstractItemModel::dataChanged, this, followDoneCount);
    connect(this, &QAbstractItemModel::rowsInserted, this, followDoneCount);
    connect(this, &QAbstractItemModel::rowsRemoved, this, followDoneCount);
    connect(this, &QAbstractItemModel::modelReset, this, followDoneCount);
}

int DailyGoals::doneCount() const
{
    return int(std::count_if(m_goals.cbegin(), m_goals.cend(),
                             [](const Goal &goal) { return goal.done; }));
}

void DailyGoals::updatePending()
{
    m_sender.followOutbox();
}

QString DailyGoals::droppedText() const
{
    QStringList lines;
    for (const GoalOutbox::Dropped &note : m_sender.droppedNotes())
        lines.append(note.text);
    return lines.join(QLatin1Char('\n'));
}

int DailyGoals::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant DailyGoals::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Goal &goal = m_goals.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return goal.title;
    case DoneRole:
        return goal.done;
    case RemovalNeedsConsentRole:
        return removalNeedsConsent(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> DailyGoals::roleNames() const
{
    return {{TitleRole, QByteArrayLiteral("title")},
            {DoneRole, QByteArrayLiteral("done")},
            {RemovalNeedsConsentRole, QByteArrayLiteral("removalNeedsAdministrator")}};
}

QString DailyGoals::recordedElsewhere() const
{
    if (!m_record.elsewhere)
        return {};
    return *m_record.elsewhere ? tr("recorded elsewhere: complete")
                               : tr("recorded elsewhere: not complete");
}

QString DailyGoals::currentUid() const
{
    if (!m_accounts)
        return {};
    const std::optional<SignedInAccount> account = m_accounts->currentAccount();
    return account ? account->accountId : QString();
}

QDate DailyGoals::today() const
{
    return m_serverDay.today();
}

QCoro::Task<QString> DailyGoals::load(QDate day, QString uid)
{
    const QString owner = uid.isEmpty() ? currentUid() : uid;
    const quint64 generation = ++m_generation;
    if (owner.isEmpty()) {
        const QString line = noAccount();
        co_return line;
    }
    setLoading(true);
    const QPointer<DailyGoals> self(this);
    // Kept ticks go first, so that what is read includes them.
    if (!m_readOnly && m_sender.holdsAnyOf(owner))
        co_await sendPending();
    if (!self || generation != m_generation)
        co_return QString();
    const DayRead dayRead = co_await m_sender.readDay(owner, day);
    if (!self || generation != m_generation)
        co_return QString();
    setLoading(false);
    const GoalRecord::Read &read = dayRead.read;
    if (!read.error.isEmpty()) {
        const QString line = loadFailed(owner, day, read.error);
        co_return line;
    }
    show(owner, day, read.day);
    setErrorText(QString());
    co_return QString();
}

QCoro::Task<QString> DailyGoals::loadToday()
{
    const QPointer<DailyGoals> self(this);
    const QDateTime now = m_serverDay.now();
    const QString line = co_await load(DayText::dayOf(now));
    if (!self || !line.isEmpty())
        co_return line;
    const QDate serverDate = m_serverDay.serverDayIfOther(now);
    if (!serverDate.isValid())
        co_return QString();
    const QString again = co_await load(serverDate);
    co_return again;
}

void DailyGoals::refresh()
{
    // The task is dropped on purpose: the coroutine runs on without it, and the outcome shows
    // through the properties and errorText.
    loadToday();
}

QCoro::Task<QString> DailyGoals::sendPending()
{
    const QString uid = currentUid();
    // One write at a time; another account's ticks wait for that account.
    if (!m_sender.keeps() || m_saving || uid.isEmpty())
        co_return QString();
    const QPointer<DailyGoals> self(this);
    // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
    const GoalChangeSender::OnSent follow = [this, uid](const GoalOutbox::Kept &kept,
                                                        const Sent &sent) {
        const bool shown = uid == m_uid && kept.day == m_day;
        if (sent.day && shown)
            show(uid, kept.day, *sent.day);
        if (sent.completenessChanged)
            Q_EMIT completenessChanged();
        if (sent.completedNow && shown)
            Q_EMIT lastGoalTicked();
    };
    setSaving(true);
    const QString line = co_await m_sender.sendKept(uid, follow);
    if (!self)
        co_return QString();
    setSaving(false);
    updatePending();
    co_return line;
}

void DailyGoals::show(const QString &uid, QDate day, const GoalDay &record)
{
    // The kept ticks of that day show; the record stays as the server holds it.
    GoalDay shown = record;
    for (const GoalOutbox::Kept &kept : m_sender.kept())
        if (kept.uid == uid && kept.day == day) {
            const GoalRecord::Applied applied = GoalRecord::apply(shown, kept.change);
            if (applied.refusal.isEmpty())
                shown = applied.day;
        }
    const int oldCount = count();
    const bool wasAllDone = allDone();
    const QString oldElsewhere = recordedElsewhere();
    m_uid = uid;
    m_day = day;
    m_record = record;
    // Row by row, never a reset: the goals' check boxes sit in a layout that keeps focus.
    struct Access
    {
        DailyGoals *model;
        void changed(int first, int last)
        {
            Q_EMIT model->dataChanged(model->index(first), model->index(last),
                                      {TitleRole, DoneRole});
        }
        void beginRemove(int first, int last) { model->beginRemoveRows({}, first, last); }
        void endRemove() { model->endRemoveRows(); }
        void beginInsert(int first, int last) { model->beginInsertRows({}, first, last); }
        void endInsert() { model->endInsertRows(); }
    };
    ListModelChange::apply(m_goals, shown.goals, Access{this});
    if (count() != oldCount)
        Q_EMIT countChanged();
    if (allDone() != wasAllDone)
        Q_EMIT allDoneChanged();
    if (recordedElsewhere() != oldElsewhere)
        Q_EMIT recordedElsewhereChanged();
    followFreeRemovals();
}

QString DailyGoals::titleAt(int row) const
{
    // A row out of range gives an empty title, which change() answers with "There is no such
    // goal."
    return row >= 0 && row < count() ? m_goals.at(row).title : QString();
}

QCoro::Task<QString> DailyGoals::add(QString title)
{
    const QPointer<DailyGoals> self(this);
    const QString uid = m_uid;
    title = title.trimmed();
    const QString line = co_await change(changeOf(GoalChange::Kind::Add, title), false);
    if (self && line.isEmpty() && !uid.isEmpty())
        noteAdded(uid, title);
    co_return line;
}

QCoro::Task<QString> DailyGoals::remove(int row)
{
    const QPointer<DailyGoals> self(this);
    const QString title = titleAt(row);
    const QString uid = m_uid;
    const QDate day = m_day;
    bool asks = refusal().isEmpty() && removalNeedsConsent(row);
    // Free by the day's state alone (the goal ticked, the day complete): that state is read
    // again first, so that a tick undone on another computer meanwhile counts.
    if (refusal().isEmpty() && !title.isEmpty() && !asks && !addedLately(uid, title)) {
        const DayRead fresh = co_await m_sender.readDay(uid, day);
        if (!self)
            co_return QString();
        if (fresh.read.error.isEmpty() && uid == m_uid && day == m_day && !m_saving)
            show(uid, day, fresh.read.day);
        asks = removalNeedsConsent(int(GoalRecord::indexOf(m_goals, title)));
    }
    if (asks) {
        QString refused = tr("this program cannot ask for it");
        if (m_consent)
            refused = co_await m_consent->ask();
        if (!self)
            co_return QString();
        if (!refused.isEmpty()) {
            const QString line =
                tr("\"%1\" was not removed: an open goal goes before today's goals are done "
                   "only with the administrator's consent, and %2.")
                    .arg(title, refused);
            qCInfo(lcGoals).noquote() << "Daily goals:" << line;
            setErrorText(line);
            co_return line;
        }
    }
    // What was judged, and agreed to, was that goal of that day.
    if (uid != m_uid || day != m_day) {
        const QString line = tr("The goals changed meanwhile; nothing was removed.");
        setErrorText(line);
        co_return line;
    }
    const QString line = co_await change(changeOf(GoalChange::Kind::Remove, title), false);
    co_return line;
}

bool DailyGoals::removalNeedsConsent(int row) const
{
    if (row < 0 || row >= count() || m_record.recordComplete)
        return false;
    const QString &title = m_goals.at(row).title;
    const qsizetype stored = GoalRecord::indexOf(m_record.goals, title);
    if (stored >= 0 && m_record.goals.at(stored).done)
        return false;
    return !addedLately(m_uid, title);
}

bool DailyGoals::addedLately(const QString &uid, const QString &title) const
{
    const QDateTime added = addedAt(uid, title);
    const QDateTime now = m_serverDay.now();
    // A time ahead of the clock (the clock was set back) tells nothing.
    return added.isValid() && added <= now && added.addSecs(freeRemovalMinutes() * 60) > now;
}

namespace {

QJsonObject addedTimes(const QString &stored)
{
    return QJsonDocument::fromJson(stored.toUtf8()).object();
}

QDateTime addedTime(const QJsonValue &value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

} // namespace

QDateTime DailyGoals::addedAt(const QString &uid, const QString &title) const
{
    const QString stored =
        m_preferences ? m_preferences->string(addedTimesKey()).value_or(QString()) : m_addedHere;
    return addedTime(addedTimes(stored).value(uid).toObject().value(title.toCaseFolded()));
}

void DailyGoals::noteAdded(const QString &uid, const QString &title)
{
    const QDateTime now = m_serverDay.now().toUTC();
    const auto withThisOne = [&](const QString &stored) {
        QJsonObject all = addedTimes(stored);
        QJsonObject mine = all.value(uid).toObject();
        mine.insert(title.toCaseFolded(), now.toString(Qt::ISODateWithMs));
        all.insert(uid, mine);
        // Only the times that still let a goal go freely are kept.
        for (auto account = all.begin(); account != all.end();) {
            QJsonObject titles = account->toObject();
            for (auto it = titles.begin(); it != titles.end();) {
                const QDateTime at = addedTime(*it);
                const bool recent =
                    at.isValid() && at <= now && at.addSecs(freeRemovalMinutes() * 60) > now;
                it = recent ? std::next(it) : titles.erase(it);
            }
            if (titles.isEmpty()) {
                account = all.erase(account);
            } else {
                *account = titles;
                ++account;
            }
        }
        return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
    };
    if (!m_preferences)
        m_addedHere = withThisOne(m_addedHere);
    // Unstored, the goal counts as added long ago: its removal asks.
    else if (!m_preferences->update(addedTimesKey(), [&](const QVariant &stored) {
                 return QVariant(withThisOne(stored.toString()));
             }))
        qCWarning(lcGoals).noquote() << "Daily goals: the time a goal was added was not kept:"
                                     << m_preferences->writeError();
    followFreeRemovals();
}

void DailyGoals::followFreeRemovals()
{
    if (count() == 0) {
        m_freeRemovalEnds.stop();
        return;
    }
    Q_EMIT dataChanged(index(0), index(count() - 1), {RemovalNeedsConsentRole});
    // Wakes when the first goal still new stops being so.
    const QDateTime now = m_serverDay.now();
    std::optional<qint64> soonest;
    for (int row = 0; row < count(); ++row) {
        if (removalNeedsConsent(row))
            continue;
        const QDateTime added = addedAt(m_uid, m_goals.at(row).title);
        if (!added.isValid() || added > now)
            continue;
        const qint64 left = now.msecsTo(added.addSecs(freeRemovalMinutes() * 60));
        if (left > 0 && (!soonest || left < *soonest))
            soonest = left;
    }
    if (soonest)
        m_freeRemovalEnds.start(std::chrono::milliseconds(*soonest + 100));
    else
        m_freeRemovalEnds.stop();
}

QCoro::Task<QString> DailyGoals::setDone(int row, bool done)
{
    // The row is turned into a title now, not after the wait in change(). If row 2 is "Walk" and
    // row 0 goes away meanwhile, the tick still lands on "Walk".
    return change(changeOf(GoalChange::Kind::SetDone, titleAt(row), done), true);
}

QCoro::Task<QString> DailyGoals::change(GoalChange change, bool keepWhenOffline)
{
    const QPointer<DailyGoals> self(this);
    // One write at a time: a change made meanwhile (a second tick while the first is being
    // sent) waits its turn, in the order they were made.
    while (m_saving) {
        co_await qCoro(this, &DailyGoals::savingChanged);
        if (!self)
            co_return QString();
    }
    QString why = refusal();
    if (why.isEmpty() && change.kind == GoalChange::Kind::SetDone && change.done)
        why = tickDayRefusal(m_serverDay);
    if (why.isEmpty() && change.title.isEmpty())
        why = change.kind == GoalChange::Kind::Add ? tr("A goal needs a title.")
                                                   : tr("There is no such goal.");
    if (!why.isEmpty()) {
        setErrorText(why);
        co_return why;
    }
    const quint64 generation = m_generation;
    const QString uid = m_uid;
    const QDate day = m_day;
    // Behind ticks still kept: this one joins them (replacing a kept one of the same goal)
    // and they go in order.
    if (keepWhenOffline && m_sender.holdsAnyOf(uid)) {
        if (!m_sender.keep(GoalOutbox::Kept{uid, day, change})) {
            const QString line = saveFailed(m_sender.writeError());
            co_return line;
        }
        show(uid, day, m_record);
        co_await sendPending();
        // Kept again when it could not be sent; a drop is told by droppedText.
        co_return QString();
    }
    setSaving(true);
    const Sent sent = co_await m_sender.send(uid, day, change, m_record);
    if (!self)
        co_return QString();
    setSaving(false);
    // A newer load shows what the server holds now, this write included or not.
    if (generation != m_generation)
        co_return QString();
    if (sent.outcome == Sent::Outcome::Unreachable && keepWhenOffline && m_sender.keeps()) {
        if (!m_sender.keep(GoalOutbox::Kept{uid, day, change})) {
            const QString line = saveFailed(m_sender.writeError());
            co_return line;
        }
        // Shown, but the record is as it was: nothing counts as done before the server has it.
        show(uid, day, m_record);
        setErrorText(QString());
        co_return QString();
    }
    if (sent.day)
        show(uid, day, *sent.day);
    if (sent.outcome != Sent::Outcome::Written) {
        const QString line =
            sent.outcome == Sent::Outcome::Refused ? sent.line : saveFailed(sent.line);
        setErrorText(line);
        co_return line;
    }
    setErrorText(QString());
    if (sent.completenessChanged)
        Q_EMIT completenessChanged();
    if (sent.completedNow)
        Q_EMIT lastGoalTicked();
    co_return QString();
}

void DailyGoals::reloadAfterPass(bool complete)
{
    // Nothing shown (signed out, or never loaded): nothing to bring up to date.
    if (!m_day.isValid())
        return;
    if (m_day != DayText::dayOf(m_serverDay.now()))
        refresh();
    else if (m_record.recordComplete != complete)
        reloadQuietly();
}

void DailyGoals::followStoredChange()
{
    updatePending();
    const GoalsNotice::News news = m_notice.takeNews();
    if (news == GoalsNotice::News::None || !m_day.isValid())
        return;
    // A change made on this computer is decided by the process that made it; one that a
    // command only read (made on another computer) is this window's to decide.
    if (news == GoalsNotice::News::ReadElsewhere)
        readRecordAgain();
    else
        reloadQuietly();
}

QCoro::Task<> DailyGoals::reloadQuietly()
{
    // A write under way ends with the record as the server holds it after that write.
    if (m_saving || m_loading || !m_day.isValid())
        co_return;
    const QPointer<DailyGoals> self(this);
    const quint64 generation = m_generation;
    const quint64 writes = m_sender.writesBegun();
    const QString uid = m_uid;
    const QDate day = m_day;
    const DayRead read = co_await m_sender.readDay(uid, day);
    if (!self || generation != m_generation || writes != m_sender.writesBegun() || m_saving ||
        uid != m_uid || day != m_day)
        co_return;
    // What is shown stays; the next change or Sync says what went wrong.
    if (!read.read.error.isEmpty()) {
        qCInfo(lcGoals).noquote() << "Daily goals: could not read them again:" << read.read.error;
        co_return;
    }
    // A command's untick: the day's decision follows the record, not only the list.
    showReadAgain(uid, day, read.read.day);
}

QCoro::Task<> DailyGoals::readRecordAgain()
{
    if (m_readingRecordAgain || m_saving || m_loading || !m_day.isValid())
        co_return;
    m_readingRecordAgain = true;
    const QPointer<DailyGoals> self(this);
    const quint64 generation = m_generation;
    const quint64 writes = m_sender.writesBegun();
    const QString uid = m_uid;
    const QDate day = m_day;
    const FirestoreClient::Result record =
        co_await m_client->getDocument(goalDocumentPath(uid, day));
    if (!self)
        co_return;
    m_readingRecordAgain = false;
    const auto stillShown = [&] {
        return generation == m_generation && writes == m_sender.writesBegun() && !m_saving &&
               !m_loading && uid == m_uid && day == m_day;
    };
    if (!stillShown())
        co_return;
    // The list as last read stands in for the account's document.
    FirestoreClient::Result noList;
    noList.status = FirestoreClient::Result::Status::NotFound;
    GoalRecord::Read read = GoalRecord::read(noList, record, day);
    if (!read.error.isEmpty()) {
        qCInfo(lcGoals).noquote() << "Daily goals: could not read them again:" << read.error;
        co_return;
    }
    const auto titlesOf = [](const QList<Goal> &goals) {
        QStringList titles;
        for (const Goal &goal : goals)
            titles << goal.title;
        return titles;
    };
    if (record.notFound() || read.day.elsewhere ||
        titlesOf(read.day.goals) != titlesOf(m_record.goals)) {
        m_readingRecordAgain = true;
        const DayRead full = co_await m_sender.readDay(uid, day);
        if (!self)
            co_return;
        m_readingRecordAgain = false;
        if (!stillShown())
            co_return;
        if (!full.read.error.isEmpty()) {
            qCInfo(lcGoals).noquote()
                << "Daily goals: could not read them again:" << full.read.error;
            co_return;
        }
        read = full.read;
    } else {
        read.day.dailyTitles = m_record.dailyTitles;
        read.day.userUpdateTime = m_record.userUpdateTime;
    }
    showReadAgain(uid, day, read.day);
}

void DailyGoals::showReadAgain(const QString &uid, QDate day, const GoalDay &record)
{
    show(uid, day, record);
    // The day was read after all: a failed read's line says what is no longer so. A failed
    // save's line stays; its change is still not on the server.
    if (!m_errorText.isEmpty() && m_errorText == m_readFailure)
        setErrorText({});
    // Said at every read, not only when it moved: a daily pass whose own lookup failed
    // meanwhile decided without the record, and this read is what puts it right.
    Q_EMIT completenessReadElsewhere(m_record.recordComplete);
}

bool DailyGoals::tellWindowsIfNewer()
{
    if (!m_preferences || !m_day.isValid() || m_record.recordUpdateTime.isEmpty())
        return false;
    const QString path = goalDocumentPath(m_uid, m_day);
    RecordFreshness freshness(m_preferences);
    const std::optional<QString> seen = freshness.newestSeen(path);
    if (seen && RecordFreshness::compare(m_record.recordUpdateTime, *seen).value_or(0) <= 0)
        return false;
    freshness.note(path, m_day, m_record.recordUpdateTime);
    m_notice.noteReadElsewhere();
    return true;
}

void DailyGoals::clear()
{
    // Drops the answer of any load still under way.
    ++m_generation;
    // Needed here because the dropped load returns without clearing the flag.
    setLoading(false);
    forget();
    setErrorText(QString());
}

QCoro::QmlTask DailyGoals::addTask(const QString &title)
{
    return add(title);
}

QCoro::QmlTask DailyGoals::removeTask(int row)
{
    return remove(row);
}

QCoro::QmlTask DailyGoals::setDoneTask(int row, bool done)
{
    return setDone(row, done);
}

// An empty uid stands both for not loaded yet and for signed out, as forget() leaves it empty.
QString DailyGoals::refusal() const
{
    if (m_uid.isEmpty() || m_loading)
        return tr("The goals are not loaded yet.");
    return {};
}

QString DailyGoals::noAccount()
{
    forget();
    const QString line = tr("The goals could not be read: %1").arg(tr("No user is signed in."));
    setErrorText(line);
    return line;
}

QString DailyGoals::loadFailed(const QString &uid, QDate day, const QString &why)
{
    // A failed refresh keeps the rows shown; another day's or account's must not stay.
    if (uid != m_uid || day != m_day)
        forget();
    const QString line = tr("The goals could not be read: %1").arg(why);
    qCWarning(lcGoals) << "Daily goals:" << line;
    setErrorText(line);
    m_readFailure = line;
    return line;
}

QString DailyGoals::saveFailed(const QString &why)
{
    const QString line = tr("The change could not be saved: %1").arg(why);
    qCWarning(lcGoals) << "Daily goals:" << line;
    setErrorText(line);
    return line;
}

void DailyGoals::forget()
{
    // Goes through show() so that the row removals and property signals are sent as usual. The
    // empty uid and invalid day then make change() refuse and the reloads do nothing. Kept ticks
    // stay in the outbox.
    show(QString(), QDate(), GoalDay());
}

void DailyGoals::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

void DailyGoals::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    // Set before the signal, because changes woken by it test the flag again.
    m_saving = saving;
    Q_EMIT savingChanged();
}

void DailyGoals::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}
