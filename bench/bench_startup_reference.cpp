// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// bench_startup's reference: a bare Qt Quick Controls window holding the same kinds of
// controls as Tarnwick's main screen and nothing else, started as such a program would
// start it, and linked as it would be (Qt Quick alone). It reports its first frame.

#include "StartupFrame.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

namespace {

constexpr char referenceWindow[] = R"(import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    width: 640
    height: 560
    visible: true
    title: "Reference"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: "Signed in as: a@b.com"
            }
            Button {
                text: "Sign Out"
                highlighted: true
            }
        }
        TextField {
            Layout.fillWidth: true
            placeholderText: "Enter a website to block"
        }
        Button {
            text: "Add Website"
        }
    }
}
)";

} // namespace

int main(int argc, char *argv[])
{
    StartupFrame::reportMain();
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(referenceWindow);
    auto *window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 2;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] { StartupFrame::report(); });
    QTimer::singleShot(30000, [] {
        std::fprintf(stderr, "no frame within 30 s\n");
        ::_exit(3);
    });
    return app.exec();
}
