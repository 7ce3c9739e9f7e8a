import QtQuick
import QtQuick.Controls
import Tarnwick

// One window of the application; each gets its own root view and session model.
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
                text: qsTr("&Quit")
                shortcut: StandardKey.Quit
                onTriggered: Qt.quit()
            }
        }
    }

    MainView {
        anchors.fill: parent
    }
}
