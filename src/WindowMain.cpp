// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowMain.h"

#include "app/RunningInstance.h"
#include "app/TarnwickApplication.h"
#include "base/Logging.h"

#include <QGuiApplication>
#include <QQuickWindow>

int tarnwick_window_main(int argc, char **argv, const AppServices::Options *options)
{
    QGuiApplication app(argc, argv);
    // The desktop's Tarnwick (its own hosts file and preferences) runs once per session: a
    // second start shows the first one's window. Trial runs on other files stay apart.
    RunningInstance instance;
    const bool desktopRun = options->hostsFile == QLatin1String("/etc/hosts") &&
                            options->preferencesFile == JsonPreferencesStore::defaultFilePath();
    if (desktopRun && !instance.claim() && RunningInstance::activateRunning())
        return 0;
    TarnwickApplication::setUpGuiApplication();

    // Reads the configuration and the remembered session from disk and keyring.
    AppServices::Options windowOptions = *options;
    // The window appears as soon as its QML is compiled, on the main screen when the keyring
    // answered meanwhile; a keyring that answers late (after its own unlock prompt) signs it
    // in when it does.
    windowOptions.waitForKeyring = false;
    AppServices services(windowOptions);
    TarnwickApplication application(services);

    QObject::connect(&application, &TarnwickApplication::firstWindowOpened, &app,
                     [](QQuickWindow *window) {
                         if (!window)
                             QCoreApplication::exit(1);
                     });
    QObject::connect(&instance, &RunningInstance::activated, &application, [&application] {
        qCInfo(lcApp) << "a second start asks for a window";
        application.showWindow();
    });
    application.openFirstWindow();
    return app.exec();
}
