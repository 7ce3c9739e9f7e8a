// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// Renders the screens in light and dark into PNG files for the README:
//   screenshots OUTPUT_DIR
// The windows are the application's own; the services under them are in memory, so no
// cloud, keyring or hosts file is needed.
#include "FakeGoalLookup.h"
#include "InMemoryAccountService.h"
#include "InMemoryGoalHistoryLookup.h"
#include "RecordingSiteBlocker.h"
#include "ScriptedHttpServer.h"
#include "accounts/AuthenticationViewModel.h"
#include "app/QmlSingletons.h"
#include "blocking/BlockList.h"
#include "blocking/BrowserProtection.h"
#include "blocking/HostsRunQueue.h"
#include "blocking/ResolverModuleStatus.h"
#include "blocking/SiteListSync.h"
#include "cloud/FirestoreClient.h"
#include "goals/DailyCycle.h"
#include "goals/DailyGoals.h"
#include "goals/GoalHistory.h"
#include "storage/JsonPreferencesStore.h"

#include <QCoroQml>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

#include <unistd.h>

// Shows the application window offscreen and saves what it draws, once for each pairing of screen
// and colour scheme. For each picture, shoot builds fresh services on its stack, publishes them
// through the static singleton pointers that QML reads, loads the window, drives it with prepared
// answers and grabs it. The order matters: services must exist before the window, and the palette,
// goal answer and click need a live window. The waits run the event loop, which also serves the
// loopback HTTP answers.
Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

namespace {

// Without a colour group, setColor covers active, inactive and disabled alike. Roles not set here
// keep their default.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

enum class Screen { SignIn, Main, History };

// A plausible quarter: most days complete, a few missed, today still open.
void fillHistory(InMemoryGoalHistoryLookup &lookup, QDate today)
{
    // Days before today, so -1 is yesterday. Of the 90 days from -90 to -1 these 13 are left out
    // and 77 count as complete; offset 0, today, is never added.
    const QList<int> missed{-11, -12, -26, -33, -34, -39, -48, -49, -50, -57, -62, -70, -76};
    for (int offset = -90; offset < 0; ++offset)
        if (!missed.contains(offset))
            lookup.complete.insert(today.addDays(offset));
}

// Today's goals, all done, as both documents the goals section reads answer them (the
// account's daily titles and the day's record, in whichever order they are asked for).
ScriptedHttpServer::Answer goalsAnswer()
{
    const QStringList titles{QStringLiteral("Read a chapter"), QStringLiteral("Walk 30 minutes"),
                             QStringLiteral("Practise German")};
    QJsonArray names;
    QJsonArray goals;
    for (const QString &title : titles) {
        // Firestore's REST format wraps each value in an object named after its type. A title is
        // thus a stringValue, and a goal is a mapValue whose fields hold title and done.
        names.append(QJsonObject{{QStringLiteral("stringValue"), title}});
        goals.append(QJsonObject{
            {QStringLiteral("mapValue"),
             QJsonObject{{QStringLiteral("fields"),
                          QJsonObject{{QStringLiteral("title"),
                                       QJsonObject{{QStringLiteral("stringValue"), title}}},
                                      {QStringLiteral("done"),
                                       QJsonObject{{QStringLiteral("booleanValue"), true}}}}}}}});
    }
    const auto array = [](const QJsonArray &values) {
        return QJsonObject{
            {QStringLiteral("arrayValue"), QJsonObject{{QStringLiteral("values"), values}}}};
    };
    const QJsonObject fields{
        {QStringLiteral("dailyGoals"), array(names)},
        {QStringLiteral("goals"), array(goals)},
        {QStringLiteral("allGoalsComplete"), QJsonObject{{QStringLiteral("booleanValue"), true}}}};
    // One answer serves both documents: the name only has to be there, as in every document.
    const QJsonObject document{
        {QStringLiteral("name"), QStringLiteral("projects/demo/databases/(default)/documents/x")},
        {QStringLiteral("fields"), fields}};
    return {200, QJsonDocument(document).toJson()};
}

// Searches depth first, starting with the item itself, and returns the first match or null. It
// follows visual children, which can differ from the QObject children that findChild would search.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// The resolver module as the package leaves it, under `root`: the screens show a machine
// on which names under the sites are blocked too.
ResolverModuleStatus::Setup installedResolverModule(const QString &root)
{
    // The paths begin with a slash, so they are simply appended to root. QFile does not create
    // missing folders, hence mkpath first.
    const auto write = [&root](const QString &path, const QByteArray &content) {
        QDir().mkpath(QFileInfo(root + path).path());
        QFile file(root + path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    };
    write(QStringLiteral("/lib/libnss_tarnwick.so.2"), {});
    write(QStringLiteral("/etc/nsswitch.conf"), "hosts: files tarnwick dns\n");
    write(ResolverModuleStatus::listPath(), "news.example.com\n");
    // Mode 0755, whatever umask the tool runs under.
    QFile::setPermissions(root + QStringLiteral("/etc/tarnwick"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                              QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                              QFile::ExeOther);
    ResolverModuleStatus::Setup setup;
    setup.root = root;
    setup.moduleFolders = {QStringLiteral("/lib")};
    // The files above were created by the user running the tool, so that user is named as the
    // list's owner.
    setup.listOwner = getuid();
    return setup;
}

bool shoot(const QString &file, Screen screen, bool dark)
{
    const bool signedIn = screen != Screen::SignIn;
    // Declared first and so destroyed last: the folder outlives the objects below that keep files
    // in it. The services likewise follow the ones they point to.
    QTemporaryDir dir;
    JsonPreferencesStore prefs(dir.filePath(QStringLiteral("p.json")));
    // Stored before BlockList is built on these preferences, so the three sites are there whenever
    // it reads them.
    prefs.setObject(QStringList{QStringLiteral("news.example.com"),
                                QStringLiteral("video.example.com"),
                                QStringLiteral("social.example.com")},
                    BlockList::storageKey());
    InMemoryAccountService accounts;
    if (signedIn)
        accounts.setCurrentAccount(
            SignedInAccount{QStringLiteral("ann@example.com"), QStringLiteral("u1")});
    RecordingSiteBlocker blocker;
    HostsRunQueue hostsQueue(&blocker);
    BlockList blockList(&prefs, &hostsQueue);
    FakeGoalLookup lookup;
    DailyCycle dailyCycle(&lookup, &blockList, &hostsQueue, &prefs);
    // A fixed day, used for both the records and the history's clock, keeps the history the same
    // whenever the tool runs. The oldest day considered is 13 December 2024.
    const QDate historyToday(2025, 3, 13);
    InMemoryGoalHistoryLookup historyLookup;
    fillHistory(historyLookup, historyToday);
    GoalHistory history(&historyLookup,
                        [historyToday] { return QDateTime(historyToday, QTime(12, 0)); });
    BackgroundCheck backgroundCheck(BackgroundCheck::Setup{});
    AuthenticationViewModel::Dependencies dependencies;
    dependencies.accounts = &accounts;
    dependencies.preferences = &prefs;
    AuthenticationViewModel session(dependencies);
    // Enough for eight requests in whatever order they come; a ninth would get the server's 500.
    ScriptedHttpServer firestore(QList<ScriptedHttpServer::Answer>(8, goalsAnswer()));
    QNetworkAccessManager network;
    FirestoreClient client(&accounts, firestore.documentsUrl(), &network);
    DailyGoals dailyGoals(&accounts, &client, &prefs);
    SiteListSync siteSync(&accounts, &client, &blockList, &prefs);
    BrowserProtection::Setup browsers;
    browsers.root = dir.filePath(QStringLiteral("root"));
    BrowserProtection browserProtection(browsers);
    ResolverModuleStatus resolverModule(installedResolverModule(dir.filePath(QStringLiteral("r"))));
    // Set before the window is created, since its QML reaches the services through these. They
    // point to locals, so each call has to set all of them again.
    SessionSingleton::instance = &session;
    BlockListSingleton::instance = &blockList;
    DailyCycleSingleton::instance = &dailyCycle;
    DailyGoalsSingleton::instance = &dailyGoals;
    SiteSyncSingleton::instance = &siteSync;
    GoalHistorySingleton::instance = &history;
    BackgroundCheckSingleton::instance = &backgroundCheck;
    BrowserProtectionSingleton::instance = &browserProtection;
    ResolverModuleSingleton::instance = &resolverModule;

    // Declared after the services, so the engine is destroyed while they still exist.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarnwick/app/AppWindow.qml")));
    // Null both when the QML fails to load and when its root object is not a window.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return false;
    }
    if (!QTest::qWaitForWindowExposed(window.get()))
        return false;
    // Applied to the live window, as when the desktop switches its appearance.
    QGuiApplication::setPalette(dark ? QPalette() : darkPalette());
    // The opposite palette comes first so that the window sees a change in either scheme. The
    // palette belongs to the whole process: the second dark picture starts with the dark palette
    // left by the first, and setting it again alone would change nothing.
    QGuiApplication::setPalette(dark ? darkPalette() : QPalette());
    QTest::qWait(500);
    // Today's goals are complete and the list is unblocked: every row has its button.
    if (signedIn && !lookup.lookups.isEmpty()) {
        // Index 0 is the first lookup made. The wait lets its result take effect before the
        // blocker is checked for a call to complete.
        lookup.answer(0, true);
        QTest::qWait(50);
        if (!blocker.calls.isEmpty())
            blocker.complete(0, true);
        QTest::qWait(200);
    }
    if (screen == Screen::History) {
        QQuickItem *button = findItem(window->contentItem(), QStringLiteral("historyButton"));
        // Fails the picture rather than saving the main screen under the history name.
        if (!button)
            return false;
        // The centre is computed in the button's own coordinates, while the click needs window
        // coordinates. A button 40 by 20 placed at 100, 10 in the scene is clicked at 120, 20.
        const QPointF centre = button->mapToScene(button->boundingRect().center());
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
        QTest::qWait(300);
    }
    // The file's suffix selects the PNG format. save() returns false when the file cannot be
    // written, for instance because the output folder does not exist.
    const bool saved = window->grabWindow().save(file);
    window.reset();
    return saved;
}

} // namespace

int main(int argc, char *argv[])
{
    // Both are set before the application object, which picks its platform when constructed.
    // Offscreen needs no display, and the software backend no graphics card.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // Done before an engine loads QML, so that the QCoro types are known to it.
    QCoro::Qml::registerTypes();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = true;
    for (bool dark : {false, true}) {
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // shoot stands on the right of &=, so it runs even after a failure: one failed picture
        // does not stop the others, but the exit code becomes 1. The first pass writes
        // sign-in-light.png, main-light.png and history-light.png.
        ok &= shoot(out + QStringLiteral("/sign-in-%1.png").arg(scheme), Screen::SignIn, dark);
        ok &= shoot(out + QStringLiteral("/main-%1.png").arg(scheme), Screen::Main, dark);
        ok &= shoot(out + QStringLiteral("/history-%1.png").arg(scheme), Screen::History, dark);
    }
    return ok ? 0 : 1;
}
