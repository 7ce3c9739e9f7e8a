// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "MainScreenModel.h"

#include "blocking/BlockList.h"
#include "blocking/SiteName.h"
#include "goals/DailyCycle.h"

#include <QCoroTask>

namespace {

QCoro::Task<> addThenClear(QPointer<BlockList> blockList, QString typed, bool writeHostsNow,
                           QPointer<MainScreenModel> screen)
{
    const bool added = co_await blockList->addSite(typed, writeHostsNow);
    if (added && screen)
        screen->setWebsiteToBlock(QString());
}

} // namespace

MainScreenModel::MainScreenModel(QObject *parent) : QObject(parent) {}

void MainScreenModel::setBlockList(BlockList *blockList)
{
    if (m_blockList == blockList)
        return;
    m_blockList = blockList;
    Q_EMIT blockListChanged();
}

void MainScreenModel::setDailyCycle(DailyCycle *dailyCycle)
{
    if (m_dailyCycle == dailyCycle)
        return;
    m_dailyCycle = dailyCycle;
    Q_EMIT dailyCycleChanged();
}

void MainScreenModel::setRemovalHold(RemovalHold *hold)
{
    if (m_removalHold == hold)
        return;
    m_removalHold = hold;
    Q_EMIT removalHoldChanged();
}

void MainScreenModel::setWebsiteToBlock(const QString &text)
{
    if (m_websiteToBlock == text)
        return;
    m_websiteToBlock = text;
    Q_EMIT websiteToBlockChanged();
    setEntryProblem({});
}

void MainScreenModel::setEntryProblem(const QString &text)
{
    if (m_entryProblem == text)
        return;
    m_entryProblem = text;
    Q_EMIT entryProblemChanged();
}

void MainScreenModel::addWebsite()
{
    if (!m_blockList)
        return;
    const SiteName::Checked site = SiteName::check(m_websiteToBlock);
    setEntryProblem(site.refusal);
    if (!site.ok())
        return;
    // Listed already: the text stays, and the line says why nothing was added.
    if (m_blockList->sites().contains(site.host)) {
        setEntryProblem(tr("%1 is already in your list.").arg(SiteName::displayForm(site.host)));
        return;
    }
    // Written at once unless the list is unblocked for the day (an unblock that was
    // refused leaves it blocked, and a new site with it).
    const bool writeNow = !m_dailyCycle || m_dailyCycle->listInHostsFile();
    // The list records the outcome even if this screen goes away meanwhile.
    addThenClear(m_blockList, site.host, writeNow, this);
}

void MainScreenModel::unblockWebsite(const QString &site)
{
    if (m_blockList && m_dailyCycle)
        unblockAfterCheck(m_blockList, m_dailyCycle, m_removalHold, site, this);
}

// The window may show a state that is no longer true (an untick elsewhere): the day is
// read again first, and the site goes only if today's goals are still complete.
QCoro::Task<> MainScreenModel::unblockAfterCheck(QPointer<BlockList> list,
                                                 QPointer<DailyCycle> cycle,
                                                 QPointer<RemovalHold> hold, QString site,
                                                 QPointer<MainScreenModel> screen)
{
    co_await cycle->runPass(false);
    if (!list || !cycle)
        co_return;
    if (!cycle->mayUnblockNow()) {
        if (screen)
            screen->setEntryProblem(
                tr("Today's goals are not complete any more: %1 stays blocked.").arg(site));
        co_return;
    }
    if (hold)
        co_await hold->removeSite(site);
    else
        co_await list->unblockSite(site);
}
