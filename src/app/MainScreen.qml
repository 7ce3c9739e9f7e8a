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
    // Where the keyboard goes from the Undo button when its line goes.
    property int focusRowAfterUndo: -1
    // The screen's parts (account, day, goals, sites) stand apart; the lines of one part
    // stay close together.
    readonly property int partSpacing: 20
    readonly property int lineSpacing: 8

    padding: 16

    MainScreenModel {
        id: screenModel
        blockList: BlockList
        dailyCycle: DailyCycle
        removalHold: RemovalHold
    }
    SortedSiteList {
        id: sortedSites
        sourceModel: BlockList
        // A site just added (here, in another window or from the account) comes into view.
        onRowsInserted: (parent, first) => Qt.callLater(screen.showRow, first)
    }
    Connections {
        target: RemovalHold
        function onSiteChanged() {
            // Taken from the button before its line goes: the keyboard stays on the list.
            const hadKeyboard = undoButton.activeFocus
            undoLine.site = RemovalHold.site
            if (hadKeyboard && undoLine.site === "") {
                screen.focusRowAfterUnblock = screen.focusRowAfterUndo
                Qt.callLater(screen.restoreFocusAfterUnblock)
            }
        }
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
    // After an unblock took its row away: its Undo button while the removal can be undone;
    // else the next row's button (or the last one's), else the entry field, the next stop
    // in reading order.
    function restoreFocusAfterUnblock() {
        if (focusRowAfterUnblock < 0)
            return
        if (undoLine.site !== "") {
            focusRowAfterUndo = focusRowAfterUnblock
            focusRowAfterUnblock = -1
            undoButton.forceActiveFocus(Qt.TabFocusReason)
            return
        }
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
        spacing: screen.partSpacing
        visible: !history.active

        RowLayout {
            objectName: "accountPart"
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
            // Prominent by its fill, not by the highlight colour: the focus ring alone says
            // where the keyboard is.
            PrimaryButton {
                objectName: "signOutButton"
                text: qsTr("Sign Out")
                implicitWidth: contentItem.implicitWidth + 24
                implicitHeight: historyButton.implicitHeight
                font.pixelSize: Qt.application.font.pixelSize
                onClicked: Session.signOutTask()
            }
        }

        RowLayout {
            objectName: "dayPart"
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
            Layout.topMargin: screen.lineSpacing - screen.partSpacing - 4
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
            Layout.topMargin: screen.lineSpacing - screen.partSpacing - 4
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
            objectName: "sitesPart"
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

        // Sites listed while the list was unblocked are not in the hosts file until the next
        // block of the list: said once for all of them, and only where the goal line does
        // not say so already ("Goals Complete!" with the list unblocked: every site is open).
        NoteLabel {
            id: waitingSitesLine
            objectName: "waitingSitesLine"
            Layout.topMargin: screen.lineSpacing - screen.partSpacing
            readonly property int count: BlockList.waitingCount
            readonly property bool differs: count > 0 && (!DailyCycle.goalsComplete || DailyCycle.listBlocked
                                                          || !DailyCycle.listStateKnown)
            tone: NoteLabel.Plain
            text: !differs ? ""
                  : DailyCycle.goalsComplete
                    ? (count === 1 ? qsTr("1 site is not blocked yet: it will be blocked tomorrow, or when today's goals are no longer complete.")
                                   : qsTr("%1 sites are not blocked yet: they will be blocked tomorrow, or when today's goals are no longer complete.").arg(count))
                    : (count === 1 ? qsTr("1 site is not blocked yet: it will be blocked with the next block of the list (Sync tries again).")
                                   : qsTr("%1 sites are not blocked yet: they will be blocked with the next block of the list (Sync tries again).").arg(count))
        }

        // The way back from a row's Unblock, while its removal is held from the account.
        RowLayout {
            id: undoLine
            objectName: "undoLine"
            Layout.topMargin: screen.lineSpacing - screen.partSpacing
            // Set when the hold changes, not bound: the keyboard leaves the button first.
            property string site: ""
            Component.onCompleted: site = RemovalHold.site
            Layout.fillWidth: true
            visible: site !== ""
            Accessible.role: Accessible.AlertMessage
            Accessible.name: undoText.text

            Label {
                id: undoText
                objectName: "undoText"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: qsTr("%1 was removed from your list on every computer").arg(RemovalHold.displayName)
            }
            Button {
                id: undoButton
                objectName: "undoButton"
                text: qsTr("Undo")
                Accessible.name: text
                Accessible.description: undoText.text
                Accessible.onPressAction: clicked()
                onClicked: RemovalHold.undo()
            }
        }
        // The desktop's Undo keys, except where the entry field undoes its own typing.
        Shortcut {
            sequences: [StandardKey.Undo]
            enabled: undoLine.visible && !websiteField.activeFocus
            onActivated: RemovalHold.undo()
        }

        Label {
            objectName: "emptyListLabel"
            Layout.topMargin: screen.lineSpacing - screen.partSpacing
            Layout.alignment: Qt.AlignHCenter
            visible: BlockList.count === 0
            text: qsTr("No websites blocked")
            color: "gray"
            font.italic: true
        }
        ListView {
            id: siteList
            objectName: "siteList"
            Layout.topMargin: screen.lineSpacing - screen.partSpacing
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
                markWaiting: waitingSitesLine.differs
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
            Layout.topMargin: screen.lineSpacing - screen.partSpacing
            visible: BlockList.count > 0
            text: ResolverModule.text
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: screen.lineSpacing - screen.partSpacing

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
            Layout.topMargin: screen.lineSpacing - screen.partSpacing - 4
            tone: NoteLabel.Problem
            text: screenModel.entryProblem
        }

        // Once there is something to block, and until the browsers' policies are in
        // place: why a listed site may still open. Its room is kept before the first
        // site, so that the entry field above stays where it is when the site arrives.
        Item {
            Layout.fillWidth: true
            Layout.topMargin: screen.lineSpacing - screen.partSpacing
            Layout.preferredHeight: browserHint.visible ? browserHint.implicitHeight
                                                        : browserProtectionButton.implicitHeight
            visible: !BrowserProtection.enabled

            RowLayout {
                id: browserHint
                objectName: "browserHint"
                width: parent.width
                height: parent.height
                visible: BlockList.count > 0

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
                    id: browserProtectionButton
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
        }
        // Why the last switch of the browsers' policies failed, until one works.
        NoteLabel {
            objectName: "browserProtectionProblemLine"
            Layout.topMargin: screen.lineSpacing - screen.partSpacing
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
