// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQml
import Qt.labs.platform as Platform
import Tarnwick

// The status icon in the desktop's panel: the day at a glance in its icon and tooltip, and
// a menu of the window's everyday actions, each through the same path as in the window.
Platform.SystemTrayIcon {
    id: statusIcon

    required property StatusIconModel status

    // Open a window: the one last used, or a new one.
    signal openRequested()

    visible: true
    icon.source: status.unblocked ? "qrc:/Tarnwick/resources/status/tarnwick-unblocked.svg"
                                  : "qrc:/Tarnwick/resources/status/tarnwick-blocked.svg"
    tooltip: status.toolTip
    onActivated: reason => {
        if (reason === Platform.SystemTrayIcon.Trigger)
            statusIcon.openRequested()
    }

    menu: Platform.Menu {
        id: menu

        Platform.MenuItem {
            text: qsTr("&Open Tarnwick")
            onTriggered: statusIcon.openRequested()
        }
        Platform.MenuSeparator {}
        // One check box per open goal, after the separator; ticking one takes it away.
        Instantiator {
            model: statusIcon.status.openGoals
            delegate: Platform.MenuItem {
                required property string modelData
                // The panel's menu reads an underscore as a mnemonic, and Qt makes the first
                // ampersand one: the title's own stay as they are.
                text: "&" + modelData.replace(/_/g, "__")
                checkable: true
                checked: false
                // One change at a time, as in the window.
                enabled: !DailyGoals.saving
                onTriggered: {
                    checked = false
                    statusIcon.status.tick(modelData)
                }
            }
            onObjectAdded: (index, item) => menu.insertItem(2 + index, item)
            onObjectRemoved: (index, item) => menu.removeItem(item)
        }
        Platform.MenuSeparator {}
        Platform.MenuItem {
            text: qsTr("&Sync")
            enabled: Session.state === SignInState.SignedIn
            // As the main screen's Sync.
            onTriggered: {
                DailyCycle.syncGoals()
                DailyGoals.refresh()
            }
        }
        Platform.MenuItem {
            text: qsTr("&Quit Tarnwick")
            // As File > Quit: waits for a hosts-file run in progress.
            onTriggered: Qt.quit()
        }
    }
}
