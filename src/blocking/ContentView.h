#pragma once

#include "accounts/AuthenticationViewModel.h"
#include "goals/DayText.h"
#include "goals/GoalStatusLookup.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class AccountService;
class PreferencesStore;
class SiteBlocker;

// The main screen's state and operations: the blocked-site list and the daily
// block/unblock cycle driven by today's goal record. Everything runs on the main thread.
class ContentView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AuthenticationViewModel *authViewModel READ authViewModel WRITE setAuthViewModel
                   NOTIFY authViewModelChanged)
    Q_PROPERTY(QString websiteToBlock READ websiteToBlock WRITE setWebsiteToBlock NOTIFY
                   websiteToBlockChanged)
    Q_PROPERTY(bool goalsComplete READ goalsComplete NOTIFY goalsCompleteChanged)
    Q_PROPERTY(bool blockedSuccessful READ blockedSuccessful NOTIFY blockedSuccessfulChanged)
    Q_PROPERTY(bool unblockSuccessful READ unblockSuccessful NOTIFY unblockSuccessfulChanged)
    Q_PROPERTY(QStringList blockedWebsites READ blockedWebsites NOTIFY blockedWebsitesChanged)
    Q_PROPERTY(QString accountLine READ accountLine NOTIFY accountLineChanged)

public:
    struct Dependencies
    {
        PreferencesStore *preferences = nullptr;
        SiteBlocker *siteBlocker = nullptr;
        AccountService *accounts = nullptr;
        GoalStatusLookupFactory goalLookups;
        Clock clock = DayText::systemClock();
    };

    // From QML: the parts come from the application's service registry.
    explicit ContentView(QObject *parent = nullptr);
    ContentView(Dependencies dependencies, QObject *parent = nullptr);

    AuthenticationViewModel *authViewModel() const { return m_authViewModel; }
    void setAuthViewModel(AuthenticationViewModel *model);

    QString websiteToBlock() const { return m_websiteToBlock; }
    void setWebsiteToBlock(const QString &text);
    bool goalsComplete() const { return m_goalsComplete; }
    bool blockedSuccessful() const { return m_blockedSuccessful; }
    bool unblockSuccessful() const { return m_unblockSuccessful; }
    QStringList blockedWebsites() const { return m_blockedWebsites; }
    // "Signed in as: <email>" or "No user email available", asked afresh each time.
    QString accountLine() const;

    QStringList loadBlockedWebsites() const;
    void saveBlockedWebsites();
    Q_INVOKABLE void addWebsite();
    Q_INVOKABLE void unblockWebsite(const QString &site);

    Q_INVOKABLE void checkGoalsOnAppear();
    Q_INVOKABLE void syncGoals();
    void applyGoalsStatus(bool allGoalsComplete);
    void reblockIfNeeded();

Q_SIGNALS:
    void authViewModelChanged();
    void websiteToBlockChanged();
    void goalsCompleteChanged();
    void blockedSuccessfulChanged();
    void unblockSuccessfulChanged();
    void blockedWebsitesChanged();
    void accountLineChanged();

private:
    QString today() const;
    void startLookup();
    void setGoalsComplete(bool value);
    void setBlockedSuccessful(bool value);
    void setUnblockSuccessful(bool value);
    void setBlockedWebsites(const QStringList &sites);

    Dependencies m_deps;
    QPointer<AuthenticationViewModel> m_authViewModel;
    QString m_websiteToBlock;
    bool m_goalsComplete = false;
    bool m_blockedSuccessful = true;
    bool m_unblockSuccessful = true;
    QStringList m_blockedWebsites;
    // A whole-list command still running; a later pass does not start the same one again.
    bool m_unblockRunning = false;
    bool m_reblockRunning = false;
};
