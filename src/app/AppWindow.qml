// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtQuick.Controls
import Tarnwick

// One window of the application: a view of the application's session, list and day.
ApplicationWindow {
    id: window

    signal newWindowRequested()

    width: 640
    height: 560
    visible: true
    title: "Tarnwick"

    menuBar: MenuBar {
        Menu {
            title: qsTr("&File")
            Action {
                text: qsTr("&New Window")
                shortcut: StandardKey.New
                onTriggered: window.newWindowRequested()
            }
            Action {
                objectName: "backgroundCheckAction"
                text: qsTr("Check in the &Background")
                checkable: true
                checked: BackgroundCheck.enabled
                enabled: BackgroundCheck.available && !BackgroundCheck.busy
                onTriggered: {
                    // The menu toggled the mark already; it shows the real state again as
                    // soon as the change has ended.
                    BackgroundCheck.setEnabled(checked)
                    checked = Qt.binding(() => BackgroundCheck.enabled)
                }
            }
            MenuSeparator {}
            Action {
                objectName: "quitAction"
                text: qsTr("&Quit")
                // Spelled out: StandardKey.Quit is empty where the platform theme knows no
                // quit key (Windows' scheme, the offscreen platform). Ctrl is Command on macOS.
                shortcut: "Ctrl+Q"
                onTriggered: Qt.quit()
            }
        }
    }

    RootView {
        anchors.fill: parent
        focus: true
    }
}
