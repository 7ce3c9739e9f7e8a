// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick

// The last weeks of goal records as a calendar: one column per week, Monday on top, a
// filled square for each day whose goals were all complete, today outlined.
Pane {
    id: view
    objectName: "historyView"

    signal closeRequested()

    readonly property int cell: 16
    readonly property int gap: 4
    // Readable on light and dark backgrounds alike.
    readonly property color completeColour: "#2ea043"
    readonly property color faint: Qt.rgba(palette.windowText.r, palette.windowText.g,
                                           palette.windowText.b, 0.08)
    readonly property color edge: Qt.rgba(palette.windowText.r, palette.windowText.g,
                                          palette.windowText.b, 0.35)

    padding: 16
    focus: true
    Keys.onEscapePressed: view.closeRequested()
    Component.onCompleted: GoalHistory.refresh()

    component Streak: ColumnLayout {
        property alias days: value.days
        property alias caption: caption.text
        property alias valueName: value.objectName

        spacing: 2
        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr("%1: %2").arg(caption.text).arg(value.text)

        Label {
            id: value
            property int days: 0
            text: days === 1 ? qsTr("1 day") : qsTr("%1 days").arg(days)
            font.bold: true
            font.pixelSize: Qt.application.font.pixelSize + 6
        }
        Label {
            id: caption
            opacity: 0.75
        }
    }

    component LegendEntry: RowLayout {
        id: entry
        property alias text: label.text
        property color swatchColour
        property color swatchEdge
        property int swatchEdgeWidth: 1
        property int swatchSize: 16

        spacing: 6
        Rectangle {
            implicitWidth: entry.swatchSize
            implicitHeight: entry.swatchSize
            radius: 3
            color: entry.swatchColour
            border.color: entry.swatchEdge
            border.width: entry.swatchEdgeWidth
        }
        Label {
            id: label
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        RowLayout {
            Layout.fillWidth: true

            Button {
                objectName: "historyBackButton"
                text: qsTr("Back")
                Accessible.name: text
                onClicked: view.closeRequested()
            }
            Label {
                text: qsTr("History")
                font.bold: true
                font.pixelSize: Qt.application.font.pixelSize + 4
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item { Layout.fillWidth: true }
            BusyIndicator {
                objectName: "historyBusy"
                running: GoalHistory.loading
                implicitWidth: 28
                implicitHeight: 28
            }
        }

        Label {
            text: qsTr("The last %1 weeks").arg(GoalHistory.weekCount)
            opacity: 0.75
        }

        // Why the last read failed, until one succeeds.
        Label {
            objectName: "historyErrorLine"
            Layout.fillWidth: true
            visible: text !== ""
            text: GoalHistory.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "red"
        }

        RowLayout {
            spacing: 40

            Streak {
                valueName: "currentStreakValue"
                days: GoalHistory.currentStreak
                caption: qsTr("Current streak")
            }
            Streak {
                valueName: "bestStreakValue"
                days: GoalHistory.bestStreak
                caption: qsTr("Best streak")
            }
        }

        GridLayout {
            columns: 2
            columnSpacing: 8
            rowSpacing: 4

            Item { width: 1; height: 1 }
            // The month that begins in each week, over its column.
            Item {
                implicitWidth: days.width
                implicitHeight: monthMetrics.height
                Repeater {
                    model: GoalHistory.monthLabels
                    Label {
                        required property int index
                        required property string modelData
                        x: index * (view.cell + view.gap)
                        text: modelData
                        font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                    }
                }
                TextMetrics {
                    id: monthMetrics
                    font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                    text: "May"
                }
            }

            Column {
                Layout.alignment: Qt.AlignTop
                spacing: view.gap
                Repeater {
                    model: 7
                    Label {
                        required property int index
                        // Kept in place when empty: a column skips items without width.
                        width: Math.max(implicitWidth, 1)
                        height: view.cell
                        verticalAlignment: Text.AlignVCenter
                        // Monday, Wednesday and Friday, as in a wall calendar's margin.
                        text: index % 2 === 0 ? Qt.locale().dayName((index + 1) % 7, Locale.ShortFormat) : ""
                        font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                    }
                }
            }
            Grid {
                id: days
                objectName: "historyGrid"
                flow: Grid.TopToBottom
                rows: 7
                spacing: view.gap

                Repeater {
                    model: GoalHistory
                    delegate: Rectangle {
                        id: square
                        required property string isoDate
                        required property bool complete
                        required property bool today
                        required property string accessibleText

                        objectName: "day-" + isoDate
                        width: view.cell
                        height: view.cell
                        radius: 3
                        color: complete ? view.completeColour : view.faint
                        border.width: 1
                        border.color: complete ? view.completeColour : view.edge
                        Accessible.role: Accessible.Cell
                        Accessible.name: accessibleText
                        ToolTip.visible: hover.hovered
                        ToolTip.text: accessibleText
                        ToolTip.delay: 300

                        HoverHandler {
                            id: hover
                        }
                        Rectangle {
                            objectName: "todayOutline"
                            visible: square.today
                            anchors.fill: parent
                            anchors.margins: -3
                            radius: 5
                            color: "transparent"
                            border.width: 2
                            border.color: view.palette.windowText
                        }
                    }
                }
            }
        }

        Flow {
            Layout.fillWidth: true
            spacing: 20

            LegendEntry {
                swatchSize: view.cell
                text: qsTr("Goals complete")
                swatchColour: view.completeColour
                swatchEdge: view.completeColour
                swatchEdgeWidth: 1
            }
            LegendEntry {
                swatchSize: view.cell
                text: qsTr("Not complete or no record")
                swatchColour: view.faint
                swatchEdge: view.edge
                swatchEdgeWidth: 1
            }
            LegendEntry {
                swatchSize: view.cell
                text: qsTr("Today")
                swatchColour: "transparent"
                swatchEdge: view.palette.windowText
                swatchEdgeWidth: 2
            }
        }

        Item { Layout.fillHeight: true }
    }
}
