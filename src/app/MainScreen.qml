// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick

// The main screen: the application's list and day, and an entry field of its own.
Pane {
    id: screen
    objectName: "mainScreen"

    readonly property alias screenModel: screenModel

    padding: 16

    MainScreenModel {
        id: screenModel
        blockList: BlockList
        dailyCycle: DailyCycle
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 20
        visible: !history.active

        RowLayout {
            Layout.fillWidth: true

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    objectName: "accountLine"
                    text: Session.accountLine
                }
                // The session ends with this run: said once, here, not in a dialog.
                Label {
                    objectName: "keyringLine"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: Session.keyringLine
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                }
            }
            Button {
                objectName: "historyButton"
                text: qsTr("History")
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: history.active = true
            }
            Button {
                objectName: "signOutButton"
                text: qsTr("Sign Out")
                highlighted: true
                Accessible.name: text
                // Quick Controls buttons leave a screen reader's press unanswered.
                Accessible.onPressAction: clicked()
                onClicked: Session.signOutTask()
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter

            Label {
                objectName: "goalLine"
                text: DailyCycle.goalsComplete ? qsTr("Goals Complete!") : qsTr("Goals Not Yet Complete.")
                font.bold: true
                font.pixelSize: Qt.application.font.pixelSize + 2
                Component.onCompleted: DailyCycle.checkGoalsOnAppear()
            }
            Label {
                objectName: "resultLine"
                readonly property bool succeeded: DailyCycle.goalsComplete ? DailyCycle.unblockSuccessful
                                                                            : DailyCycle.blockedSuccessful
                // What the hosts file holds: "Blocked" only once a block of the list succeeded.
                text: !succeeded ? (DailyCycle.goalsComplete ? qsTr("Websites Failed To Unblock. Sync To Try Again")
                                                             : qsTr("Failed To Block Websites. Sync To Try Again"))
                      : DailyCycle.running ? (DailyCycle.goalsComplete ? qsTr("Unblocking Websites…")
                                                                       : qsTr("Blocking Websites…"))
                      : !DailyCycle.listStateKnown ? ""
                      : DailyCycle.listBlocked ? qsTr("Websites Blocked") : qsTr("Websites Unblocked.")
                color: succeeded ? screen.palette.windowText : "red"
            }
            Button {
                objectName: "syncButton"
                text: qsTr("Sync")
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: {
                    DailyCycle.syncGoals()
                    DailyGoals.refresh()
                }
            }
        }

        // Why the last lookup, hosts-file edit or save failed, until the next success.
        Label {
            objectName: "problemLine"
            Layout.fillWidth: true
            Layout.topMargin: -12
            visible: text !== ""
            text: [DailyCycle.errorText, BlockList.errorText].filter(line => line !== "").join("\n")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "red"
        }

        // Stored entries that the last whole-list run left out: they block nothing.
        Label {
            objectName: "leftOutLine"
            Layout.fillWidth: true
            Layout.topMargin: -12
            visible: text !== ""
            text: DailyCycle.leftOutText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
            color: "gray"
        }

        // Today's goals: ticking the last one unblocks the list at once.
        ColumnLayout {
            objectName: "goalsSection"
            Layout.fillWidth: true
            spacing: 6
            Component.onCompleted: DailyGoals.refresh()

            Label {
                objectName: "goalsTitle"
                text: qsTr("Today's Goals")
                font.bold: true
            }
            Repeater {
                objectName: "goalRows"
                model: DailyGoals
                delegate: RowLayout {
                    id: goalRow
                    objectName: "goalRow"
                    required property int index
                    required property string title
                    required property bool done
                    Layout.fillWidth: true

                    // The box shows the stored state: it changes once the server took the tick.
                    function request(wanted) {
                        goalBox.checked = Qt.binding(() => goalRow.done)
                        DailyGoals.setDoneTask(goalRow.index, wanted)
                    }

                    CheckBox {
                        id: goalBox
                        objectName: "goalCheckBox"
                        Layout.fillWidth: true
                        text: goalRow.title
                        checked: goalRow.done
                        Accessible.name: text
                        Accessible.onPressAction: goalRow.request(!goalRow.done)
                        Accessible.onToggleAction: goalRow.request(!goalRow.done)
                        onToggled: goalRow.request(checked)
                    }
                    Button {
                        objectName: "removeGoalButton"
                        text: qsTr("Remove")
                        flat: true
                        font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                        Accessible.name: qsTr("Remove %1").arg(goalRow.title)
                        Accessible.onPressAction: clicked()
                        onClicked: DailyGoals.removeTask(goalRow.index)
                    }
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
            Label {
                objectName: "goalsSavingLine"
                Layout.fillWidth: true
                visible: DailyGoals.saving
                text: qsTr("Saving…")
                textFormat: Text.PlainText
                font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                color: "gray"
            }
            Label {
                objectName: "goalsPendingLine"
                Layout.fillWidth: true
                visible: DailyGoals.pending
                text: qsTr("Not saved yet: there is no connection. Tarnwick sends the tick when the connection returns; until then it does not count.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                color: "gray"
            }
            Label {
                objectName: "goalsProblemLine"
                Layout.fillWidth: true
                visible: text !== ""
                text: DailyGoals.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "red"
            }
            // The day's record was written by other software, without goals of its own.
            Label {
                objectName: "recordedElsewhereLine"
                Layout.fillWidth: true
                visible: text !== ""
                text: DailyGoals.recordedElsewhere
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                color: "gray"
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: BlockList.count > 0
            spacing: 10

            // This computer's sites were another account's: asked before this account
            // gets them.
            ColumnLayout {
                objectName: "keepSitesQuestion"
                Layout.fillWidth: true
                visible: SiteSync.askToKeep

                Label {
                    id: keepSitesLine
                    objectName: "keepSitesLine"
                    Layout.fillWidth: true
                    text: qsTr("The websites on this computer (%1) were kept for another account. Keep them for this account too?").arg(SiteSync.sitesToKeep)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    Button {
                        objectName: "keepSitesButton"
                        text: qsTr("Keep for This Account")
                        Accessible.name: text
                        Accessible.description: keepSitesLine.text
                        Accessible.onPressAction: clicked()
                        onClicked: SiteSync.keepSitesForThisAccount(true)
                    }
                    Button {
                        objectName: "dropSitesButton"
                        text: qsTr("Don't Keep")
                        Accessible.name: text
                        Accessible.description: keepSitesLine.text
                        Accessible.onPressAction: clicked()
                        onClicked: SiteSync.keepSitesForThisAccount(false)
                    }
                }
            }
            // Why the account's list could not be synced, until a sync works.
            Label {
                objectName: "siteSyncProblemLine"
                Layout.fillWidth: true
                visible: text !== ""
                text: SiteSync.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                color: "red"
            }
            Label {
                objectName: "emptyListLabel"
                Layout.alignment: Qt.AlignHCenter
                visible: BlockList.count === 0
                text: qsTr("No websites blocked")
                color: "gray"
                font.italic: true
            }
            ListView {
                id: siteList
                objectName: "siteList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: BlockList.count > 0
                clip: true
                model: BlockList
                delegate: ItemDelegate {
                    objectName: "siteRow"
                    required property string site
                    required property string problem
                    required property bool waiting
                    required property bool removalWaiting
                    width: ListView.view.width
                    hoverEnabled: false
                    Accessible.name: site
                    Accessible.description: problem !== "" ? problem : removalWaiting ? qsTr("Removed on another computer: stays blocked here until today's goals are complete") : waiting ? waitingLine.text : ""
                    contentItem: RowLayout {
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                Layout.fillWidth: true
                                text: site
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                            }
                            // An entry that is not a host name stays listed, marked as
                            // blocking nothing.
                            Label {
                                objectName: "siteProblemLine"
                                Layout.fillWidth: true
                                visible: problem !== ""
                                text: problem
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                                color: "red"
                            }
                            // Removed on another computer: the removal waits for today's goals.
                            Label {
                                objectName: "siteRemovalWaitingLine"
                                Layout.fillWidth: true
                                visible: removalWaiting && problem === ""
                                text: qsTr("Removed on another computer: stays blocked here until today's goals are complete")
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                                font.italic: true
                            }
                            // Added while the goals were complete: not in the hosts file yet.
                            Label {
                                id: waitingLine
                                objectName: "siteWaitingLine"
                                Layout.fillWidth: true
                                visible: waiting && problem === ""
                                text: qsTr("Not blocked yet: blocked with the list when it is blocked again (tomorrow, or when today's goals are no longer complete)")
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                                font.italic: true
                            }
                        }
                        Button {
                            objectName: "unblockButton"
                            visible: DailyCycle.goalsComplete
                            text: qsTr("Unblock")
                            Accessible.name: text + " " + site
                            Accessible.onPressAction: clicked()
                            onClicked: screenModel.unblockWebsite(site)
                        }
                    }
                }
            }
            TextField {
                objectName: "websiteField"
                // Typing starts here when the screen appears.
                focus: true
                Layout.fillWidth: true
                placeholderText: qsTr("Enter a website to block")
                Accessible.name: placeholderText
                text: screenModel.websiteToBlock
                onTextEdited: screenModel.websiteToBlock = text
                onAccepted: screenModel.addWebsite()
                Accessible.description: screenModel.entryProblem
            }
            Label {
                objectName: "entryProblemLine"
                Layout.fillWidth: true
                visible: text !== ""
                text: screenModel.entryProblem
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                color: "red"
            }
            Button {
                objectName: "addWebsiteButton"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Add Website")
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: screenModel.addWebsite()
            }

            // Once there is something to block, and until the browsers' policies are in
            // place: why a listed site may still open.
            RowLayout {
                objectName: "browserHint"
                Layout.fillWidth: true
                visible: BlockList.count > 0 && !BrowserProtection.enabled

                Label {
                    id: browserHintLine
                    objectName: "browserHintLine"
                    Layout.fillWidth: true
                    text: qsTr("Browsers with secure DNS can skip the hosts file and reach blocked sites.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                }
                Button {
                    objectName: "browserProtectionButton"
                    text: qsTr("Turn On")
                    enabled: !BrowserProtection.busy
                    Accessible.name: text
                    Accessible.description: browserHintLine.text
                    Accessible.onPressAction: clicked()
                    onClicked: BrowserProtection.setEnabled(true)
                }
            }

            // Why the last switch of the browsers' policies failed, until one works.
            Label {
                objectName: "browserProtectionProblemLine"
                Layout.fillWidth: true
                visible: text !== ""
                text: BrowserProtection.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.85)
                color: "red"
            }
        }

        Item {
            Layout.fillHeight: BlockList.count === 0
        }
    }

    // The calendar of the last weeks, in place of the screen until it is closed.
    Loader {
        id: history
        objectName: "historyLoader"
        anchors.fill: parent
        active: false
        // By file: compiled when it is first opened, not with the screen.
        source: "HistoryView.qml"
        onLoaded: {
            // The screen's own padding is around it already.
            item.padding = 0
            // Escape closes it, so it takes the keyboard.
            item.forceActiveFocus()
        }
    }
    Connections {
        target: history.item
        function onCloseRequested() {
            history.active = false
        }
    }
}
