// Renders the two screens in light and dark into PNG files for the README:
//   screenshots OUTPUT_DIR
#include "FakeGoalLookup.h"
#include "RecordingSiteBlocker.h"
#include "InMemoryAccountService.h"
#include "storage/JsonPreferencesStore.h"
#include "services/PreferenceKeys.h"
#include "services/ServiceRegistry.h"

#include <QCoroQml>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

namespace {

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

bool shoot(const QString &file, bool signedIn, bool dark)
{
    QTemporaryDir dir;
    JsonPreferencesStore prefs(dir.filePath(QStringLiteral("p.json")));
    prefs.setObject(QStringList{QStringLiteral("news.example.com"),
                                QStringLiteral("video.example.com"),
                                QStringLiteral("social.example.com")},
                    PreferenceKeys::blockedWebsites);
    InMemoryAccountService accounts;
    if (signedIn)
        accounts.setCurrentAccount(
            SignedInAccount{QStringLiteral("ann@example.com"), QStringLiteral("u1")});
    RecordingSiteBlocker blocker;
    FakeGoalLookups lookups;
    ServiceRegistry &registry = ServiceRegistry::instance();
    registry.preferences = &prefs;
    registry.accounts = &accounts;
    registry.siteBlocker = &blocker;
    registry.goalLookups = lookups.factory();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Tarnwick\n"
                      "ApplicationWindow { width: 640; height: 560; visible: true; MainView { "
                      "anchors.fill: parent } }",
                      QUrl(QStringLiteral("qrc:/shots/Window.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return false;
    }
    if (!QTest::qWaitForWindowExposed(window.get()))
        return false;
    // Applied to the live window, as when the desktop switches its appearance.
    QGuiApplication::setPalette(dark ? QPalette() : darkPalette());
    QGuiApplication::setPalette(dark ? darkPalette() : QPalette());
    QTest::qWait(200);
    QTest::qWait(300);
    if (signedIn && !lookups.created.isEmpty()) {
        lookups.answer(0, true);
        if (!blocker.calls.isEmpty())
            blocker.complete(0, true);
        QTest::qWait(200);
    }
    const bool saved = window->grabWindow().save(file);
    window.reset();
    registry = ServiceRegistry{};
    return saved;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QCoro::Qml::registerTypes();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = true;
    for (bool dark : {false, true}) {
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        ok &= shoot(out + QStringLiteral("/sign-in-%1.png").arg(scheme), false, dark);
        ok &= shoot(out + QStringLiteral("/main-%1.png").arg(scheme), true, dark);
    }
    return ok ? 0 : 1;
}
