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

        RowLayout {
            Layout.fillWidth: true

            Label {
                objectName: "accountLine"
                text: Session.accountLine
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "signOutButton"
                text: "Sign Out"
                highlighted: true
                Accessible.name: text
                onClicked: Session.signOutTask()
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter

            Label {
                objectName: "goalLine"
                text: DailyCycle.goalsComplete ? "Goals Complete!" : "Goals Not Yet Complete."
                font.bold: true
                font.pixelSize: Qt.application.font.pixelSize + 2
                Component.onCompleted: DailyCycle.checkGoalsOnAppear()
            }
            Label {
                objectName: "resultLine"
                readonly property bool succeeded: DailyCycle.goalsComplete ? DailyCycle.unblockSuccessful
                                                                            : DailyCycle.blockedSuccessful
                text: DailyCycle.goalsComplete
                      ? (succeeded ? "Websites Unblocked." : "Websites Failed To Unblock. Sync To Try Again")
                      : (succeeded ? "Websites Blocked" : "Failed To Block Websites. Sync To Try Again")
                color: succeeded ? screen.palette.windowText : "red"
            }
            Button {
                objectName: "syncButton"
                text: "Sync"
                Accessible.name: text
                onClicked: DailyCycle.syncGoals()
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

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: BlockList.count > 0
            spacing: 10

            Label {
                objectName: "emptyListLabel"
                Layout.alignment: Qt.AlignHCenter
                visible: BlockList.count === 0
                text: "No websites blocked"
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
                    required property string site
                    width: ListView.view.width
                    hoverEnabled: false
                    contentItem: RowLayout {
                        Label {
                            text: site
                            textFormat: Text.PlainText
                        }
                        Item { Layout.fillWidth: true }
                        Button {
                            objectName: "unblockButton"
                            visible: DailyCycle.goalsComplete
                            text: "Unblock"
                            Accessible.name: text + " " + site
                            onClicked: screenModel.unblockWebsite(site)
                        }
                    }
                }
            }
            TextField {
                objectName: "websiteField"
                Layout.fillWidth: true
                placeholderText: "Enter a website to block"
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
                text: "Add Website"
                Accessible.name: text
                onClicked: screenModel.addWebsite()
            }
        }

        Item {
            Layout.fillHeight: BlockList.count === 0
        }
    }
}
