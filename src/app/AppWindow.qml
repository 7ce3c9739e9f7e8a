import QtQuick
import QtQuick.Controls
import Tarnwick

// One window of the application: a view of the application's session, list and day.
ApplicationWindow {
    id: window

    signal newWindowRequested()

    width: 640
    height: 560
    visible: true
    title: "Tarnwick"

    menuBar: MenuBar {
        Menu {
            title: qsTr("&File")
            Action {
                text: qsTr("&New Window")
                shortcut: StandardKey.New
                onTriggered: window.newWindowRequested()
            }
            MenuSeparator {}
            Action {
                objectName: "quitAction"
                text: qsTr("&Quit")
                shortcut: StandardKey.Quit
                onTriggered: Qt.quit()
            }
        }
    }

    RootView {
        anchors.fill: parent
    }
}
