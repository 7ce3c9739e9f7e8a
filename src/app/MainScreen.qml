// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick

// The main screen: the application's list and day, and an entry field of its own. The
// goals scroll within a part of the height and the site list takes the rest, so that
// both stay usable however many there are.
Pane {
    id: screen
    objectName: "mainScreen"

    readonly property alias screenModel: screenModel
    // The row whose Unblock was pressed: the keyboard stays there when the row goes.
    property int focusRowAfterUnblock: -1

    padding: 16

    MainScreenModel {
        id: screenModel
        blockList: BlockList
        dailyCycle: DailyCycle
    }
    SortedSiteList {
        id: sortedSites
        sourceModel: BlockList
        // A site just added (here, in another window or from the account) comes into view.
        onRowsInserted: (parent, first) => Qt.callLater(screen.showRow, first)
    }
    Connections {
        target: BlockList
        // A refused unblock keeps the row, and its button keeps the keyboard.
        function onErrorTextChanged() {
            if (BlockList.errorText !== "")
                screen.focusRowAfterUnblock = -1
        }
    }

    function showRow(row) {
        siteList.positionViewAtIndex(row, ListView.Contain)
    }
    function unblock(site, row) {
        focusRowAfterUnblock = row
        screenModel.unblockWebsite(site)
    }
    // After an unblock took its row away: the next row's button (or the last one's), else
    // the entry field, the next stop in reading order.
    function restoreFocusAfterUnblock() {
        if (focusRowAfterUnblock < 0)
            return
        const row = Math.min(focusRowAfterUnblock, siteList.count - 1)
        focusRowAfterUnblock = -1
        if (row >= 0) {
            showRow(row)
            const item = siteList.itemAtIndex(row)
            if (item && item.focusUnblock())
                return
        }
        websiteField.forceActiveFocus(Qt.TabFocusReason)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        visible: !history.active

        RowLayout {
            Layout.fillWidth: true

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    objectName: "accountLine"
                    Layout.fillWidth: true
                    text: Session.accountLine
                    elide: Text.ElideRight
                }
                // The session ends with this run: said once, here, not in a dialog.
                NoteLabel {
                    objectName: "keyringLine"
                    tone: NoteLabel.Plain
                    text: Session.keyringLine
                }
            }
            Button {
                id: historyButton
                objectName: "historyButton"
                text: qsTr("History")
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: history.active = true
            }
            Button {
                objectName: "signOutButton"
                text: qsTr("Sign Out")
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
                // What the hosts file holds: "Blocked" only once a block of the list
                // succeeded; nothing for an empty list, which the list's own line names.
                // While a run (and its prompt) is under way, the last failure is not shown.
                text: DailyCycle.running ? (DailyCycle.goalsComplete ? qsTr("Unblocking Websites…")
                                                                     : qsTr("Blocking Websites…"))
                      : !succeeded ? (DailyCycle.hostsFileMissing ? qsTr("No Hosts File: Websites Not Blocked")
                                      : DailyCycle.goalsComplete ? qsTr("Websites Failed To Unblock. Sync To Try Again")
                                                                 : qsTr("Failed To Block Websites. Sync To Try Again"))
                      : !DailyCycle.listStateKnown || BlockList.count === 0 ? ""
                      : DailyCycle.listBlocked ? qsTr("Websites Blocked") : qsTr("Websites Unblocked.")
                color: succeeded || DailyCycle.running ? screen.palette.windowText : "red"
            }
            Button {
                objectName: "syncButton"
                text: qsTr("Sync")
                // The indicator beside it says when a pass is under way.
                Accessible.name: text
                Accessible.description: DailyCycle.syncing ? qsTr("Syncing…") : DailyCycle.syncResultText
                Accessible.onPressAction: clicked()
                onClicked: {
                    DailyCycle.syncAsked()
                    DailyGoals.refresh()
                }
            }
            // Its room is kept, so nothing moves when it runs.
            BusyIndicator {
                objectName: "syncBusy"
                running: DailyCycle.syncing
                opacity: running ? 1 : 0
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                Accessible.name: qsTr("Syncing…")
            }
        }

        // Why the last lookup, hosts-file edit or save failed, until the next success; and
        // the listed sites the last block left open because the computer needs them.
        NoteLabel {
            objectName: "problemLine"
            Layout.topMargin: -4
            tone: NoteLabel.Problem
            small: false
            horizontalAlignment: Text.AlignHCenter
            text: [DailyCycle.errorText, DailyCycle.notBlockedText, BlockList.errorText].filter(
                      line => line !== "").join("\n")
        }
        // A prompt the user dismissed (nothing changed, nothing to do), or a Sync's result.
        NoteLabel {
            objectName: "noticeLine"
            Layout.topMargin: -4
            tone: NoteLabel.Plain
            horizontalAlignment: Text.AlignHCenter
            text: [DailyCycle.noticeText, DailyCycle.syncResultText].filter(line => line !== "").join("\n")
        }
        // Stored entries that the last whole-list run left out: they block nothing.
        NoteLabel {
            objectName: "leftOutLine"
            Layout.topMargin: -4
            horizontalAlignment: Text.AlignHCenter
            text: DailyCycle.leftOutText
        }

        GoalsSection {
            Layout.fillWidth: true
            // At most a third of the screen, and always room for three goals.
            maximumListHeight: Math.max(3 * 40, screen.availableHeight / 3)
        }

        // This computer's sites were another account's: asked before this account gets them.
        ColumnLayout {
            objectName: "keepSitesQuestion"
            Layout.fillWidth: true
            visible: SiteSync.askToKeep

            NoteLabel {
                id: keepSitesLine
                objectName: "keepSitesLine"
                tone: NoteLabel.Plain
                small: false
                text: qsTr("The websites on this computer (%1) were kept for another account. Keep them for this account too?").arg(SiteSync.sitesToKeep)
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
        NoteLabel {
            objectName: "siteSyncProblemLine"
            tone: NoteLabel.Problem
            text: SiteSync.errorText
        }

        // The list's own heading (the sites are not part of the goals above), and beside it
        // why no row offers Unblock yet, said before anyone looks for it; one row.
        RowLayout {
            Layout.fillWidth: true

            Label {
                id: siteListHeading
                objectName: "siteListHeading"
                text: qsTr("Blocked Websites")
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
                Accessible.description: removeHint.text
            }
            NoteLabel {
                id: removeHint
                objectName: "removeHintLine"
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                text: BlockList.count > 0 && !DailyCycle.mayUnblock
                      ? qsTr("Websites can be removed from the list once today's goals are complete.") : ""
                // The whole line where it is cut short.
                HoverHandler { id: removeHintHover }
                ToolTip.visible: removeHintHover.hovered && truncated
                ToolTip.text: text
            }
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
            // Three rows at least, whatever the goals above take.
            Layout.minimumHeight: 120
            visible: BlockList.count > 0
            clip: true
            model: sortedSites
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                objectName: "siteScrollBar"
                policy: siteList.contentHeight > siteList.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }
            onCountChanged: Qt.callLater(screen.restoreFocusAfterUnblock)
            delegate: SiteRow {
                onUnblockRequested: (site, row) => screen.unblock(site, row)
            }
        }
        // Keeps the entry field low while there is no list to fill the height.
        Item {
            visible: BlockList.count === 0
            Layout.fillHeight: true
        }
        // Whether names under the listed sites (m.site.com) are blocked too, and why not.
        NoteLabel {
            objectName: "resolverModuleLine"
            visible: BlockList.count > 0
            text: ResolverModule.text
        }

        RowLayout {
            Layout.fillWidth: true

            TextField {
                id: websiteField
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
            Button {
                objectName: "addWebsiteButton"
                text: qsTr("Add Website")
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: screenModel.addWebsite()
            }
        }
        NoteLabel {
            objectName: "entryProblemLine"
            Layout.topMargin: -4
            tone: NoteLabel.Problem
            text: screenModel.entryProblem
        }

        // Once there is something to block, and until the browsers' policies are in
        // place: why a listed site may still open.
        RowLayout {
            objectName: "browserHint"
            Layout.fillWidth: true
            visible: BlockList.count > 0 && !BrowserProtection.enabled

            NoteLabel {
                id: browserHintLine
                objectName: "browserHintLine"
                tone: NoteLabel.Plain
                // Centred on the button's height, whatever the line's own.
                Layout.fillHeight: true
                verticalAlignment: Text.AlignVCenter
                text: qsTr("Browsers with secure DNS can skip the hosts file and reach blocked sites.")
            }
            Button {
                objectName: "browserProtectionButton"
                text: qsTr("Turn On")
                // A sandbox run leaves the machine's browsers alone, and says so.
                enabled: BrowserProtection.available && !BrowserProtection.busy
                Accessible.name: text
                Accessible.description: BrowserProtection.available ? browserHintLine.text
                                                                    : BrowserProtection.unavailableReason
                Accessible.onPressAction: clicked()
                onClicked: BrowserProtection.setEnabled(true)
                // Shown while the pointer is over the button, enabled or not.
                HoverHandler { id: browserButtonHover }
                ToolTip.visible: browserButtonHover.hovered && !BrowserProtection.available
                ToolTip.text: BrowserProtection.unavailableReason
            }
        }
        // Why the last switch of the browsers' policies failed, until one works.
        NoteLabel {
            objectName: "browserProtectionProblemLine"
            tone: NoteLabel.Problem
            text: BrowserProtection.errorText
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
            // Back where the user was: Space opens it again.
            historyButton.forceActiveFocus(Qt.OtherFocusReason)
        }
    }
}
