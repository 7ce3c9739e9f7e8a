// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "blocking/BlockList.h"
#include "blocking/RemovalHold.h"
#include "goals/DailyCycle.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The main screen's own state: the text of the entry field. The list and the day's
// state belong to the application (BlockList, DailyCycle); this only connects the
// field to them, so any number of screens can show them side by side.
class MainScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(BlockList *blockList READ blockList WRITE setBlockList NOTIFY blockListChanged)
    Q_PROPERTY(DailyCycle *dailyCycle READ dailyCycle WRITE setDailyCycle NOTIFY dailyCycleChanged)
    // Where a row's Unblock goes, so that it can be undone; none removes at once.
    Q_PROPERTY(
        RemovalHold *removalHold READ removalHold WRITE setRemovalHold NOTIFY removalHoldChanged)
    Q_PROPERTY(QString websiteToBlock READ websiteToBlock WRITE setWebsiteToBlock NOTIFY
                   websiteToBlockChanged)
    // Why the typed text was not added (not a host name, or listed already); cleared when
    // the text changes.
    Q_PROPERTY(QString entryProblem READ entryProblem NOTIFY entryProblemChanged)

public:
    explicit MainScreenModel(QObject *parent = nullptr);

    BlockList *blockList() const { return m_blockList; }
    void setBlockList(BlockList *blockList);
    DailyCycle *dailyCycle() const { return m_dailyCycle; }
    void setDailyCycle(DailyCycle *dailyCycle);
    RemovalHold *removalHold() const { return m_removalHold; }
    void setRemovalHold(RemovalHold *hold);
    QString websiteToBlock() const { return m_websiteToBlock; }
    void setWebsiteToBlock(const QString &text);
    QString entryProblem() const { return m_entryProblem; }

    // The typed text is checked first: text that is not a host name is neither added nor
    // sent, and entryProblem says why. While goals are not complete the site is blocked
    // first and listed on success; then the field is cleared (also when something else
    // was typed meanwhile). On failure the field keeps its text.
    Q_INVOKABLE void addWebsite();
    Q_INVOKABLE void unblockWebsite(const QString &site);

Q_SIGNALS:
    void blockListChanged();
    void dailyCycleChanged();
    void removalHoldChanged();
    void websiteToBlockChanged();
    void entryProblemChanged();

private:
    QPointer<BlockList> m_blockList;
    QPointer<DailyCycle> m_dailyCycle;
    QPointer<RemovalHold> m_removalHold;
    void setEntryProblem(const QString &text);
    static QCoro::Task<> unblockAfterCheck(QPointer<BlockList> list, QPointer<DailyCycle> cycle,
                                           QPointer<RemovalHold> hold, QString site,
                                           QPointer<MainScreenModel> screen);

    QString m_websiteToBlock;
    QString m_entryProblem;
};
