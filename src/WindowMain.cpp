// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowMain.h"

#include "app/TarnwickApplication.h"

#include <QGuiApplication>
#include <QQuickWindow>

int tarnwick_window_main(int argc, char **argv, const AppServices::Options *options)
{
    QGuiApplication app(argc, argv);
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
    application.openFirstWindow();
    return app.exec();
}
