// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DailyGoals.h"

#include "GoalDocumentPath.h"
#include "accounts/AccountService.h"
#include "base/Logging.h"
#include "cloud/FirestoreValue.h"
#include "storage/PreferencesStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

namespace {

const QString dailyGoalsField = QStringLiteral("dailyGoals");
const QString goalsField = QStringLiteral("goals");
const QString completeField = QStringLiteral("allGoalsComplete");
const QString updatedAtField = QStringLiteral("updatedAt");
const QString titleField = QStringLiteral("title");
const QString doneField = QStringLiteral("done");

QString userPath(const QString &uid)
{
    return QStringLiteral("Users/") + uid;
}

QJsonObject stringArray(const QStringList &strings)
{
    QJsonArray values;
    for (const QString &text : strings)
        values.append(FirestoreValue::string(text));
    // An empty array goes without "values", as the server itself sends it.
    QJsonObject array;
    if (!values.isEmpty())
        array.insert(QStringLiteral("values"), values);
    return {{QStringLiteral("arrayValue"), array}};
}

QStringList toStrings(const QJsonObject &fields, const QString &name)
{
    QStringList strings;
    const QJsonArray values = fields.value(name)
                                  .toObject()
                                  .value(QLatin1String("arrayValue"))
                                  .toObject()
                                  .value(QLatin1String("values"))
                                  .toArray();
    for (const QJsonValue &value : values) {
        const QJsonValue text = value.toObject().value(QLatin1String("stringValue"));
        if (text.isString())
            strings.append(text.toString());
    }
    return strings;
}

QList<DailyGoals::Goal> unticked(const QStringList &titles)
{
    QList<DailyGoals::Goal> goals;
    for (const QString &title : titles) {
        DailyGoals::Goal goal;
        goal.title = title;
        goals.append(goal);
    }
    return goals;
}

bool containsTitle(const QList<DailyGoals::Goal> &goals, const QString &title)
{
    return std::any_of(goals.cbegin(), goals.cend(), [&](const DailyGoals::Goal &goal) {
        return goal.title.compare(title, Qt::CaseInsensitive) == 0;
    });
}

QString pendingText(const QString &uid, QDate day, const QList<DailyGoals::Goal> &goals)
{
    QJsonArray stored;
    for (const DailyGoals::Goal &goal : goals)
        stored.append(QJsonObject{{titleField, goal.title}, {doneField, goal.done}});
    const QJsonObject object{{QStringLiteral("uid"), uid},
                             {QStringLiteral("day"), day.toString(Qt::ISODate)},
                             {goalsField, stored}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

DailyGoals::DailyGoals(AccountService *accounts, FirestoreClient *client,
                       PreferencesStore *preferences, QObject *parent)
    : QAbstractListModel(parent), m_accounts(accounts), m_client(client), m_preferences(preferences)
{
    m_retry.setInterval(std::chrono::seconds(30));
    connect(&m_retry, &QTimer::timeout, this, [this] { sendPending(); });
    readPending();
}

void DailyGoals::setRetryInterval(std::chrono::milliseconds interval)
{
    m_retry.setInterval(interval);
}

void DailyGoals::readPending()
{
    if (!m_preferences)
        return;
    const std::optional<QString> text = m_preferences->string(pendingKey());
    if (!text)
        return;
    const QJsonObject object = QJsonDocument::fromJson(text->toUtf8()).object();
    Pending pending;
    pending.uid = object.value(QLatin1String("uid")).toString();
    pending.day = QDate::fromString(object.value(QLatin1String("day")).toString(), Qt::ISODate);
    for (const QJsonValue &value : object.value(goalsField).toArray()) {
        Goal goal;
        goal.title = value.toObject().value(titleField).toString();
        goal.done = value.toObject().value(doneField).toBool();
        if (!goal.title.isEmpty())
            pending.goals.append(goal);
    }
    if (pending.uid.isEmpty() || !pending.day.isValid() || pending.goals.isEmpty()) {
        qCWarning(lcGoals) << "Daily goals: a kept tick could not be read and is dropped";
        m_preferences->setObject(QVariant(), pendingKey());
        return;
    }
    m_pending = pending;
    m_retry.start();
}

void DailyGoals::setPending(std::optional<Pending> pending)
{
    const bool was = m_pending.has_value();
    m_pending = std::move(pending);
    if (m_preferences) {
        const QVariant stored =
            m_pending ? QVariant(pendingText(m_pending->uid, m_pending->day, m_pending->goals))
                      : QVariant();
        if (!m_preferences->setObject(stored, pendingKey()))
            qCWarning(lcGoals) << "Daily goals: the kept tick could not be stored:"
                               << m_preferences->writeError();
    }
    if (m_pending)
        m_retry.start();
    else
        m_retry.stop();
    if (was != m_pending.has_value())
        Q_EMIT pendingChanged();
}

bool DailyGoals::pendingFor(const QString &uid, QDate day) const
{
    return m_pending && m_pending->uid == uid && m_pending->day == day;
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
    default:
        return {};
    }
}

QHash<int, QByteArray> DailyGoals::roleNames() const
{
    return {{TitleRole, QByteArrayLiteral("title")}, {DoneRole, QByteArrayLiteral("done")}};
}

QString DailyGoals::recordedElsewhere() const
{
    if (!m_elsewhere)
        return {};
    return *m_elsewhere ? tr("recorded elsewhere: complete")
                        : tr("recorded elsewhere: not complete");
}

bool DailyGoals::everyGoalDone(const QList<Goal> &goals)
{
    return !goals.isEmpty() &&
           std::all_of(goals.cbegin(), goals.cend(), [](const Goal &goal) { return goal.done; });
}

QString DailyGoals::currentUid() const
{
    if (!m_accounts)
        return {};
    const std::optional<SignedInAccount> account = m_accounts->currentAccount();
    return account ? account->accountId : QString();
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
    // A kept tick goes first, so that what is read includes it.
    if (m_pending && m_pending->uid == owner)
        co_await sendPending();
    if (!self || generation != m_generation)
        co_return QString();
    // Both reads are under way before either is awaited.
    QCoro::Task<FirestoreClient::Result> userRead = m_client->getDocument(userPath(owner));
    QCoro::Task<FirestoreClient::Result> recordRead =
        m_client->getDocument(goalDocumentPath(owner, day));
    const FirestoreClient::Result user = co_await std::move(userRead);
    const FirestoreClient::Result record = co_await std::move(recordRead);
    if (!self || generation != m_generation)
        co_return QString();
    setLoading(false);
    m_lastServerTime = record.serverTime;
    Loaded loaded = readDocuments(user, record);
    if (!loaded.error.isEmpty()) {
        const QString line = loadFailed(owner, day, loaded.error);
        co_return line;
    }
    // Still not sent: the rows show it, the record does not have it.
    if (pendingFor(owner, day))
        loaded.goals = m_pending->goals;
    show(owner, day, loaded);
    setErrorText(QString());
    co_return QString();
}

QCoro::Task<QString> DailyGoals::loadToday()
{
    const QPointer<DailyGoals> self(this);
    const QDateTime now = m_clock();
    const QString line = co_await load(DayText::dayOf(now));
    if (!self || !line.isEmpty())
        co_return line;
    const QDate serverDate = DayText::serverDay(m_lastServerTime, now);
    if (!serverDate.isValid() || serverDate == DayText::dayOf(now))
        co_return QString();
    const QString again = co_await load(serverDate);
    co_return again;
}

void DailyGoals::refresh()
{
    loadToday();
}

QCoro::Task<QString> DailyGoals::sendPending()
{
    // One write at a time; another account's tick waits for that account.
    if (!m_pending || m_saving || m_pending->uid != currentUid())
        co_return QString();
    const Pending sent = *m_pending;
    setSaving(true);
    const QPointer<DailyGoals> self(this);
    QList<FirestoreClient::Write> writes;
    writes.append(recordWrite(sent.uid, sent.day, sent.goals));
    const FirestoreClient::Result answer = co_await m_client->commit(writes);
    if (!self)
        co_return QString();
    setSaving(false);
    if (!answer.ok() && answer.unreachable)
        co_return answer.errorText;
    setPending(std::nullopt);
    if (!answer.ok()) {
        // Refused for good: trying again would only fail again. The rows go back to what
        // the server holds at the next load.
        const QString line =
            tr("The tick kept on this computer could not be saved: %1").arg(answer.errorText);
        qCWarning(lcGoals) << "Daily goals:" << line;
        setErrorText(line);
        co_return line;
    }
    if (sent.uid == m_uid && sent.day == m_day) {
        const bool wasComplete = m_recordComplete;
        const QString oldElsewhere = recordedElsewhere();
        m_recordComplete = everyGoalDone(sent.goals);
        m_elsewhere.reset();
        if (recordedElsewhere() != oldElsewhere)
            Q_EMIT recordedElsewhereChanged();
        if (m_recordComplete && !wasComplete)
            Q_EMIT lastGoalTicked();
    }
    co_return QString();
}
DailyGoals::Loaded DailyGoals::readDocuments(const FirestoreClient::Result &user,
                                             const FirestoreClient::Result &record)
{
    Loaded loaded;
    for (const FirestoreClient::Result *answer : {&user, &record}) {
        if (!answer->ok() && !answer->notFound()) {
            loaded.error = answer->errorText;
            return loaded;
        }
    }
    loaded.dailyTitles = toStrings(FirestoreValue::fieldsOf(user.json), dailyGoalsField);
    loaded.goals = unticked(loaded.dailyTitles);
    if (record.notFound())
        return loaded;
    const QJsonObject fields = FirestoreValue::fieldsOf(record.json);
    loaded.recordComplete = FirestoreValue::toBool(fields, completeField).value_or(false);
    if (!fields.contains(goalsField)) {
        loaded.elsewhere = loaded.recordComplete;
        return loaded;
    }
    loaded.goals.clear();
    for (const QJsonObject &map : FirestoreValue::toMaps(fields, goalsField)) {
        Goal goal;
        goal.title = FirestoreValue::toString(map, titleField).value_or(QString());
        goal.done = FirestoreValue::toBool(map, doneField).value_or(false);
        if (!goal.title.isEmpty())
            loaded.goals.append(goal);
    }
    return loaded;
}

void DailyGoals::show(const QString &uid, QDate day, const Loaded &loaded)
{
    const int oldCount = count();
    const bool wasAllDone = allDone();
    const QString oldElsewhere = recordedElsewhere();
    beginResetModel();
    m_uid = uid;
    m_day = day;
    m_dailyTitles = loaded.dailyTitles;
    m_goals = loaded.goals;
    m_recordComplete = loaded.recordComplete;
    m_elsewhere = loaded.elsewhere;
    endResetModel();
    if (count() != oldCount)
        Q_EMIT countChanged();
    if (allDone() != wasAllDone)
        Q_EMIT allDoneChanged();
    if (recordedElsewhere() != oldElsewhere)
        Q_EMIT recordedElsewhereChanged();
}

QCoro::Task<QString> DailyGoals::add(QString title)
{
    return save(planAdd(title));
}

QCoro::Task<QString> DailyGoals::remove(int row)
{
    return save(planRemove(row));
}

QCoro::Task<QString> DailyGoals::setDone(int row, bool done)
{
    return save(planSetDone(row, done));
}

void DailyGoals::reloadIfAnotherDay()
{
    // Nothing shown (signed out, or never loaded): nothing to bring up to date.
    if (m_day.isValid() && m_day != DayText::dayOf(m_clock()))
        refresh();
}

void DailyGoals::clear()
{
    // Drops the answer of any load still under way.
    ++m_generation;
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

QString DailyGoals::refusal() const
{
    if (m_uid.isEmpty() || m_loading)
        return tr("The goals are not loaded yet.");
    if (m_saving)
        return tr("The last change is still being saved.");
    return {};
}

DailyGoals::Change DailyGoals::refused(const QString &why) const
{
    Change change;
    change.error = why;
    return change;
}

DailyGoals::Change DailyGoals::planAdd(const QString &title) const
{
    const QString trimmed = title.trimmed();
    if (const QString why = refusal(); !why.isEmpty())
        return refused(why);
    if (trimmed.isEmpty())
        return refused(tr("A goal needs a title."));
    if (containsTitle(m_goals, trimmed) || m_dailyTitles.contains(trimmed, Qt::CaseInsensitive))
        return refused(tr("There is already a goal called \"%1\".").arg(trimmed));
    Change change;
    change.dailyTitles = m_dailyTitles + QStringList{trimmed};
    change.goals = m_goals;
    Goal goal;
    goal.title = trimmed;
    change.goals.append(goal);
    change.rows = Change::Rows::Insert;
    change.row = int(m_goals.size());
    change.recordWritten = true;
    change.writes = {titlesWrite(change.dailyTitles), recordWrite(change.goals)};
    return change;
}

DailyGoals::Change DailyGoals::planRemove(int row) const
{
    if (const QString why = refusal(); !why.isEmpty())
        return refused(why);
    if (row < 0 || row >= count())
        return refused(tr("There is no such goal."));
    const QString title = m_goals.at(row).title;
    Change change;
    change.dailyTitles = m_dailyTitles;
    change.dailyTitles.removeIf(
        [&](const QString &daily) { return daily.compare(title, Qt::CaseInsensitive) == 0; });
    change.goals = m_goals;
    change.goals.removeAt(row);
    change.rows = Change::Rows::Remove;
    change.row = row;
    if (change.dailyTitles != m_dailyTitles)
        change.writes.append(titlesWrite(change.dailyTitles));
    // Other software's record stays as it is: removing is no answer for that day.
    change.recordWritten = !m_elsewhere;
    if (change.recordWritten)
        change.writes.append(recordWrite(change.goals));
    return change;
}

DailyGoals::Change DailyGoals::planSetDone(int row, bool done) const
{
    if (const QString why = refusal(); !why.isEmpty())
        return refused(why);
    if (row < 0 || row >= count())
        return refused(tr("There is no such goal."));
    Change change;
    change.dailyTitles = m_dailyTitles;
    change.goals = m_goals;
    change.goals[row].done = done;
    change.rows = Change::Rows::Update;
    change.row = row;
    change.recordWritten = true;
    change.writes = {recordWrite(change.goals)};
    return change;
}

FirestoreClient::Write DailyGoals::titlesWrite(const QStringList &titles) const
{
    FirestoreClient::Write write;
    write.documentPath = userPath(m_uid);
    write.fields = {{dailyGoalsField, stringArray(titles)}};
    write.updateMask = {dailyGoalsField};
    return write;
}

FirestoreClient::Write DailyGoals::recordWrite(const QList<Goal> &goals) const
{
    return recordWrite(m_uid, m_day, goals);
}

FirestoreClient::Write DailyGoals::recordWrite(const QString &uid, QDate day,
                                               const QList<Goal> &goals)
{
    QList<QJsonObject> maps;
    for (const Goal &goal : goals)
        maps.append({{titleField, FirestoreValue::string(goal.title)},
                     {doneField, FirestoreValue::boolean(goal.done)}});
    FirestoreClient::Write write;
    write.documentPath = goalDocumentPath(uid, day);
    write.fields = {{goalsField, FirestoreValue::arrayOfMaps(maps)},
                    {completeField, FirestoreValue::boolean(everyGoalDone(goals))}};
    write.updateMask = {goalsField, completeField};
    // The server's clock, never this computer's: the record's rules accept only that.
    write.serverTimeFields = {updatedAtField};
    return write;
}

QCoro::Task<QString> DailyGoals::save(Change change)
{
    if (!change.error.isEmpty()) {
        setErrorText(change.error);
        co_return change.error;
    }
    setSaving(true);
    const quint64 generation = m_generation;
    const QPointer<DailyGoals> self(this);
    const FirestoreClient::Result answer = co_await m_client->commit(change.writes);
    if (!self)
        co_return QString();
    setSaving(false);
    // A newer load shows what the server holds now, this write included or not.
    if (generation != m_generation)
        co_return QString();
    if (!answer.ok() && answer.unreachable && change.rows == Change::Rows::Update &&
        m_preferences) {
        keep(change);
        co_return QString();
    }
    if (!answer.ok()) {
        const QString line = saveFailed(answer.errorText);
        co_return line;
    }
    // The record now holds the rows, a kept tick among them.
    if (change.recordWritten && pendingFor(m_uid, m_day))
        setPending(std::nullopt);
    apply(change);
    setErrorText(QString());
    co_return QString();
}

void DailyGoals::keep(const Change &change)
{
    Pending pending;
    pending.uid = m_uid;
    pending.day = m_day;
    pending.goals = change.goals;
    setPending(pending);
    // Shown, but the record is as it was: nothing counts as done before the server has it.
    Change shown = change;
    shown.recordWritten = false;
    apply(shown);
    setErrorText(QString());
}

void DailyGoals::apply(const Change &change)
{
    const int oldCount = count();
    const bool wasAllDone = allDone();
    const QString oldElsewhere = recordedElsewhere();
    const bool recordWasComplete = m_recordComplete;
    switch (change.rows) {
    case Change::Rows::Insert:
        beginInsertRows({}, change.row, change.row);
        m_goals = change.goals;
        endInsertRows();
        break;
    case Change::Rows::Remove:
        beginRemoveRows({}, change.row, change.row);
        m_goals = change.goals;
        endRemoveRows();
        break;
    case Change::Rows::Update:
        m_goals = change.goals;
        Q_EMIT dataChanged(index(change.row), index(change.row), {DoneRole});
        break;
    }
    m_dailyTitles = change.dailyTitles;
    if (change.recordWritten) {
        m_recordComplete = everyGoalDone(m_goals);
        m_elsewhere.reset();
    }
    if (count() != oldCount)
        Q_EMIT countChanged();
    if (allDone() != wasAllDone)
        Q_EMIT allDoneChanged();
    if (recordedElsewhere() != oldElsewhere)
        Q_EMIT recordedElsewhereChanged();
    if (m_recordComplete && !recordWasComplete)
        Q_EMIT lastGoalTicked();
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
    show(QString(), QDate(), Loaded());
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
