import QtQuick
import QtQuick.Controls

// The sign-in screen's text button: a 200 x 40 purple rounded rectangle with white
// text that turns faint with purple text while held down.
Button {
    id: control

    readonly property color purple: "#af52de"

    padding: 0
    // Only a click starts a request, never a key.
    focusPolicy: Qt.NoFocus
    implicitWidth: 200
    implicitHeight: 40
    font.pixelSize: 16
    font.weight: Font.Medium
    Accessible.name: text

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.down ? control.purple : "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 10
        color: Qt.rgba(control.purple.r, control.purple.g, control.purple.b, control.down ? 0.1 : 0.7)
    }
}
