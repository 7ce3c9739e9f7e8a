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
    height: 600
    // Room for the account line, three goals, the list's heading, three sites and the entry
    // field.
    minimumWidth: 480
    minimumHeight: 600
    visible: true
    title: "Tarnwick"

    // Another process (another user's prompt, the package's removal) may have switched the
    // browsers' policies meanwhile.
    onActiveChanged: if (active) BrowserProtection.refresh()

    menuBar: MenuBar {
        id: windowMenuBar

        Menu {
            id: fileMenu
            objectName: "fileMenu"
            title: qsTr("&File")
            // The bar keeps its item highlighted when the menu closes under the pointer
            // (Escape): it would read as still open.
            onClosed: {
                for (let i = 0; i < windowMenuBar.count; ++i)
                    windowMenuBar.itemAt(i).highlighted = false
            }
            // As wide as its widest item, shortcut included: the styles' fixed width cuts
            // the longer texts (and the German ones) short.
            width: {
                let widest = 0
                for (let i = 0; i < count; ++i) {
                    const item = itemAt(i)
                    if (item)
                        widest = Math.max(widest, item.implicitWidth)
                }
                return Math.max(implicitWidth, widest + leftPadding + rightPadding)
            }

            // The items are made as the menu first opens: a window's first frame does not
            // wait for them.
            property bool filled: false
            onAboutToShow: {
                if (filled)
                    return
                filled = true
                addAction(newWindowAction)
                addAction(backgroundCheckAction)
                addAction(browserProtectionAction)
                addItem(menuSeparator.createObject(contentItem))
                addAction(closeWindowAction)
                addAction(quitAction)
            }

            // The styles draw an item's text only; its action's shortcut goes beside it.
            delegate: MenuItem {
                id: menuItem

                readonly property real keysWidth: keys.text ? keys.implicitWidth + 4 * spacing : 0

                leftPadding: padding + (mirrored ? keysWidth : 0)
                rightPadding: padding + (mirrored ? 0 : keysWidth)
                // What an action does beyond its name, or why it cannot be used here (its
                // toolTip).
                readonly property string toolTipText: action && action.toolTip ? action.toolTip : ""
                ToolTip.visible: hovered && toolTipText !== ""
                ToolTip.text: toolTipText
                Accessible.description: toolTipText

                // Only for its text: disabled, it takes no keys from the action.
                Shortcut {
                    id: actionKeys
                    sequence: menuItem.action ? menuItem.action.shortcut : ""
                    enabled: false
                }
                Label {
                    id: keys
                    objectName: "shortcutText"
                    x: menuItem.mirrored ? menuItem.padding : menuItem.width - width - menuItem.padding
                    anchors.verticalCenter: parent.verticalCenter
                    text: actionKeys.nativeText
                    font: menuItem.font
                    color: menuItem.down || menuItem.highlighted ? menuItem.palette.highlightedText
                                                                 : menuItem.palette.text
                }
            }
        }
    }

    // The File menu's actions; their shortcuts work whether or not the menu has been opened.
    Action {
        id: newWindowAction
        text: qsTr("&New Window")
        shortcut: StandardKey.New
        onTriggered: window.newWindowRequested()
    }
    Action {
        id: backgroundCheckAction
        objectName: "backgroundCheckAction"
        text: qsTr("Check in the &Background")
        property string toolTip: BackgroundCheck.unavailableReason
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
    Action {
        id: browserProtectionAction
        objectName: "browserProtectionAction"
        text: qsTr("&Keep Browsers From Bypassing Blocks")
        // Why this run leaves the browsers alone, or why the last switch failed, as the
        // main screen says too.
        property string toolTip: BrowserProtection.available ? BrowserProtection.errorText
                                                              : BrowserProtection.unavailableReason
        checkable: true
        checked: BrowserProtection.enabled
        enabled: BrowserProtection.available && !BrowserProtection.busy
        onTriggered: {
            // The menu toggled the mark already; it follows the policies again once
            // the switch has ended (a refused prompt changes nothing).
            BrowserProtection.setEnabled(checked)
            checked = Qt.binding(() => BrowserProtection.enabled)
        }
    }
    Action {
        id: closeWindowAction
        objectName: "closeWindowAction"
        text: qsTr("&Close Window")
        // What closing the last window does: with the status icon in the panel, Tarnwick
        // stays there; without it, closing the last window quits.
        property string toolTip: StatusIconHost.shown
                                 ? qsTr("Tarnwick keeps running in the panel; its icon opens a window again.")
                                 : qsTr("Closing the last window quits Tarnwick.")
        // Spelled out as Quit's: StandardKey.Close reads Ctrl+F4 where no desktop's theme
        // says otherwise.
        shortcut: "Ctrl+W"
        onTriggered: window.close()
    }
    Action {
        id: quitAction
        objectName: "quitAction"
        text: qsTr("&Quit")
        property string toolTip: StatusIconHost.shown ? qsTr("Quits Tarnwick and takes its icon out of the panel.")
                                                      : ""
        // Spelled out: StandardKey.Quit is empty where the platform theme knows no
        // quit key (Windows' scheme, the offscreen platform). Ctrl is Command on macOS.
        shortcut: "Ctrl+Q"
        onTriggered: Qt.quit()
    }
    Component {
        id: menuSeparator
        MenuSeparator {}
    }

    RootView {
        anchors.fill: parent
        focus: true
    }
}
