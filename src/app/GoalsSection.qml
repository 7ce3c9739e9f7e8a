// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick

// Today's goals: ticking the last one unblocks the list at once. The goals scroll within
// maximumListHeight, so that any number of them leaves room for the site list. The entry
// field comes first: rows that come and go appear below it, never under the pointer.
ColumnLayout {
    id: section
    objectName: "goalsSection"

    property real maximumListHeight: 200
    // All rows are one line high; the list shows whole rows only.
    readonly property real rowHeight: goalRows.count > 0 ? goalColumn.implicitHeight / goalRows.count : 0

    spacing: 6
    Component.onCompleted: DailyGoals.refresh()

    Connections {
        target: DailyGoals
        // A goal just added (here, in another window or on another computer) comes into view.
        function onRowsInserted(parent, first) {
            Qt.callLater(section.showGoal, first)
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6

        Label {
            objectName: "goalsTitle"
            text: qsTr("Today's Goals")
            font.bold: true
        }
        Label {
            objectName: "goalsCount"
            Layout.fillWidth: true
            visible: DailyGoals.count > 0
            text: qsTr("· %1 of %n done", "", DailyGoals.count).arg(DailyGoals.doneCount)
            elide: Text.ElideRight
        }
    }
    RowLayout {
        Layout.fillWidth: true

        TextField {
            id: goalField
            objectName: "goalField"
            Layout.fillWidth: true
            placeholderText: qsTr("Add a goal")
            Accessible.name: placeholderText
            onAccepted: addGoalButton.add()
        }
        Button {
            id: addGoalButton
            objectName: "addGoalButton"
            text: qsTr("Add Goal")
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: add()

            function add() {
                const title = goalField.text.trim()
                if (title === "")
                    return
                DailyGoals.addTask(title).then(line => {
                    // Kept when refused, and when something else was typed meanwhile.
                    if (line === "" && goalField.text.trim() === title)
                        goalField.clear()
                })
            }
        }
    }
    ScrollView {
        id: goalScroll
        objectName: "goalScroll"
        Layout.fillWidth: true
        Layout.preferredHeight: section.rowHeight > 0
            ? Math.min(goalColumn.implicitHeight,
                       Math.max(1, Math.floor(section.maximumListHeight / section.rowHeight)) * section.rowHeight)
            : 0
        visible: DailyGoals.count > 0
        // The bar has a column of its own beside the rows.
        rightPadding: ScrollBar.vertical.visible ? ScrollBar.vertical.width : 0
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        // Lasting while there are more goals than rows shown: they are there to be reached.
        ScrollBar.vertical.policy: goalColumn.implicitHeight > goalScroll.availableHeight + 0.5
                                   ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        Component.onCompleted: ScrollBar.vertical.objectName = "goalScrollBar"

        ColumnLayout {
            id: goalColumn
            width: goalScroll.availableWidth
            spacing: 0

            Repeater {
                id: goalRows
                objectName: "goalRows"
                model: DailyGoals
                delegate: RowLayout {
                    id: goalRow
                    objectName: "goalRow"
                    required property int index
                    required property string title
                    required property bool done
                    // An open goal that is not new, before the day is done.
                    required property bool removalNeedsAdministrator
                    Layout.fillWidth: true

                    // The box shows the stored state: it changes once the server took the tick.
                    function request(wanted) {
                        goalBox.checked = Qt.binding(() => goalRow.done)
                        DailyGoals.setDoneTask(goalRow.index, wanted)
                    }

                    // Only the box and its title tick the goal; Remove stands right beside it.
                    CheckBox {
                        id: goalBox
                        objectName: "goalCheckBox"
                        Layout.maximumWidth: goalRow.width - removeButton.implicitWidth - goalRow.spacing
                        text: goalRow.title
                        checked: goalRow.done
                        Accessible.name: text
                        Accessible.onPressAction: goalRow.request(!goalRow.done)
                        Accessible.onToggleAction: goalRow.request(!goalRow.done)
                        onToggled: goalRow.request(checked)
                        // Tabbing to a goal out of sight scrolls it into view.
                        onActiveFocusChanged: if (activeFocus) section.bringIntoView(goalRow)
                    }
                    Button {
                        id: removeButton
                        objectName: "removeGoalButton"
                        text: goalRow.removalNeedsAdministrator ? qsTr("Remove (needs administrator)")
                                                                : qsTr("Remove")
                        flat: true
                        font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                        readonly property string consentNote: goalRow.removalNeedsAdministrator
                            ? qsTr("Removing an open goal before today's goals are done needs the administrator's consent, unless it was added in the last %n minutes.", "", DailyGoals.freeRemovalMinutes)
                            : ""
                        ToolTip.visible: hovered && consentNote !== ""
                        ToolTip.text: consentNote
                        Accessible.name: qsTr("Remove %1").arg(goalRow.title)
                        Accessible.description: consentNote
                        Accessible.onPressAction: clicked()
                        onClicked: DailyGoals.removeTask(goalRow.index)
                        onActiveFocusChanged: if (activeFocus) section.bringIntoView(goalRow)
                    }
                    // The rest of the row is no target.
                    Item {
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
    NoteLabel {
        objectName: "goalsSavingLine"
        visible: DailyGoals.saving
        text: qsTr("Saving…")
    }
    NoteLabel {
        objectName: "goalsPendingLine"
        visible: DailyGoals.pending
        text: qsTr("Not saved yet: there is no connection. Tarnwick sends the tick when the connection returns; until then it does not count.")
    }
    // A kept change that could never be saved: told until the user dismisses it.
    RowLayout {
        objectName: "goalsDroppedLine"
        Layout.fillWidth: true
        visible: DailyGoals.droppedText !== ""

        NoteLabel {
            objectName: "goalsDroppedText"
            tone: NoteLabel.Problem
            small: false
            text: DailyGoals.droppedText
        }
        Button {
            objectName: "dismissDroppedButton"
            text: qsTr("Dismiss")
            flat: true
            Accessible.name: qsTr("Dismiss the note about the dropped change")
            Accessible.onPressAction: clicked()
            onClicked: DailyGoals.dismissDropped()
        }
    }
    NoteLabel {
        objectName: "goalsProblemLine"
        tone: NoteLabel.Problem
        small: false
        text: DailyGoals.errorText
    }
    // The day's record was written by other software, without goals of its own.
    NoteLabel {
        objectName: "recordedElsewhereLine"
        text: DailyGoals.recordedElsewhere
    }

    // Scrolls the goals so that `row` is in view.
    function bringIntoView(row) {
        showSpan(row.y, row.height)
    }
    // The same for the row at `index`, which may not be laid out yet.
    function showGoal(index) {
        const row = goalRows.itemAt(index)
        // The column's height may not count the new row yet; the row knows its own.
        if (row)
            showSpan(index * row.implicitHeight, row.implicitHeight)
    }
    function showSpan(top, height) {
        const flickable = goalScroll.contentItem
        if (top < flickable.contentY)
            flickable.contentY = top
        else if (top + height > flickable.contentY + flickable.height)
            flickable.contentY = top + height - flickable.height
    }
}
