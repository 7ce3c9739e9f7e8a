// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick

// One listed site: its name as it reads (an internationalised name in Unicode, its stored
// ASCII form in the tooltip), what keeps it from blocking, and its Unblock button while
// the day's goals are complete.
ItemDelegate {
    id: row
    objectName: "siteRow"

    required property int index
    // The stored form, as listed and written to the hosts file.
    required property string site
    required property string displayName
    required property string problem
    required property bool waiting
    // The screen's line above the list speaks for the sites not blocked yet; the row
    // carries a short mark while it does.
    property bool markWaiting: false
    // Removed on another computer while today's goals are not complete.
    required property bool removalWaiting

    // The stored form, beside a name that reads otherwise.
    readonly property string toolTipText: displayName !== site ? site : ""

    signal unblockRequested(string site, int index)

    // Gives the keyboard to the row's button, or says there is none to take it.
    function focusUnblock() {
        if (!unblockButton.visible)
            return false
        unblockButton.forceActiveFocus(Qt.TabFocusReason)
        return true
    }

    width: ListView.view ? ListView.view.width : implicitWidth
    hoverEnabled: true
    // The row itself is no stop for Tab: its button is.
    focusPolicy: Qt.NoFocus
    Accessible.name: displayName
    Accessible.description: problem !== "" ? problem
                            : removalWaiting ? removalWaitingLine.text
                            : waiting && markWaiting ? waitingMark.text : ""
    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.text: toolTipText
    ToolTip.delay: Qt.styleHints.mousePressAndHoldInterval

    // On the window like the goal rows, every other row shaded, rather than on the field
    // colour (a mid grey in the dark palette).
    background: Rectangle {
        objectName: "siteRowBackground"
        implicitWidth: 100
        implicitHeight: 20
        color: row.down ? row.palette.midlight
             : row.highlighted ? row.palette.highlight
             : row.index % 2 === 1 ? row.palette.alternateBase : "transparent"
    }

    contentItem: RowLayout {
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "siteName"
                    Layout.fillWidth: true
                    text: row.displayName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
                // Added while the goals were complete: not in the hosts file yet.
                Label {
                    id: waitingMark
                    objectName: "siteWaitingMark"
                    visible: row.waiting && row.markWaiting && row.problem === ""
                    text: qsTr("not blocked yet")
                    textFormat: Text.PlainText
                    color: "gray"
                    font.italic: true
                    font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                }
            }
            // An entry that is not a host name stays listed, marked as blocking nothing.
            NoteLabel {
                objectName: "siteProblemLine"
                tone: NoteLabel.Problem
                text: row.problem
            }
            // The removal waits for today's goals: listed and blocked until then.
            NoteLabel {
                id: removalWaitingLine
                objectName: "siteRemovalWaitingLine"
                tone: NoteLabel.Plain
                visible: row.removalWaiting && row.problem === ""
                text: qsTr("Removed on another computer: stays blocked here until today's goals are complete")
                font.italic: true
            }
        }
        Button {
            id: unblockButton
            objectName: "unblockButton"
            // Only while the gate is open (not on the history shortcut alone), and gone while
            // a removal elsewhere waits: the list will take it out itself.
            visible: DailyCycle.mayUnblock && !row.removalWaiting
            text: qsTr("Unblock")
            Accessible.name: text + " " + row.displayName
            Accessible.onPressAction: clicked()
            onClicked: row.unblockRequested(row.site, row.index)
            onActiveFocusChanged: if (activeFocus) row.ListView.view.positionViewAtIndex(row.index, ListView.Contain)
        }
    }
}
