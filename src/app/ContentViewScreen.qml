import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick

// The main screen, drawn over a fresh ContentView each time it is shown.
Pane {
    id: screen
    objectName: "contentViewScreen"

    required property AuthenticationViewModel authViewModel
    readonly property alias contentView: contentView

    padding: 16

    ContentView {
        id: contentView
        authViewModel: screen.authViewModel
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 20

        RowLayout {
            Layout.fillWidth: true

            Label {
                objectName: "accountLine"
                text: contentView.accountLine
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "signOutButton"
                text: "Sign Out"
                highlighted: true
                Accessible.name: text
                onClicked: screen.authViewModel.signOut()
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter

            Label {
                objectName: "goalLine"
                text: contentView.goalsComplete ? "Goals Complete!" : "Goals Not Yet Complete."
                font.bold: true
                font.pixelSize: Qt.application.font.pixelSize + 2
                Component.onCompleted: contentView.checkGoalsOnAppear()
            }
            Label {
                objectName: "resultLine"
                readonly property bool succeeded: contentView.goalsComplete ? contentView.unblockSuccessful
                                                                             : contentView.blockedSuccessful
                text: contentView.goalsComplete
                      ? (succeeded ? "Websites Unblocked." : "Websites Failed To Unblock. Sync To Try Again")
                      : (succeeded ? "Websites Blocked" : "Failed To Block Websites. Sync To Try Again")
                color: succeeded ? screen.palette.windowText : "red"
            }
            Button {
                objectName: "syncButton"
                text: "Sync"
                Accessible.name: text
                onClicked: contentView.syncGoals()
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: contentView.blockedWebsites.length > 0
            spacing: 10

            Label {
                objectName: "emptyListLabel"
                Layout.alignment: Qt.AlignHCenter
                visible: contentView.blockedWebsites.length === 0
                text: "No websites blocked"
                color: "gray"
                font.italic: true
            }
            ListView {
                id: siteList
                objectName: "siteList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: contentView.blockedWebsites.length > 0
                clip: true
                model: contentView.blockedWebsites
                delegate: ItemDelegate {
                    required property string modelData
                    width: ListView.view.width
                    hoverEnabled: false
                    contentItem: RowLayout {
                        Label {
                            text: modelData
                            textFormat: Text.PlainText
                        }
                        Item { Layout.fillWidth: true }
                        Button {
                            objectName: "unblockButton"
                            visible: contentView.goalsComplete
                            text: "Unblock"
                            Accessible.name: text + " " + modelData
                            onClicked: contentView.unblockWebsite(modelData)
                        }
                    }
                }
            }
            TextField {
                objectName: "websiteField"
                Layout.fillWidth: true
                placeholderText: "Enter a website to block"
                Accessible.name: placeholderText
                text: contentView.websiteToBlock
                onTextEdited: contentView.websiteToBlock = text
                onAccepted: contentView.addWebsite()
            }
            Button {
                objectName: "addWebsiteButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Add Website"
                Accessible.name: text
                onClicked: contentView.addWebsite()
            }
        }

        Item {
            Layout.fillHeight: contentView.blockedWebsites.length === 0
        }
    }
}
