import QtQuick
import QtQuick.Controls

// The branded "Sign in with Google" pill, always the inverse of the window: black with
// white text on a light window, white with black text on a dark one.
Control {
    id: control
    objectName: "googleSignInButton"

    // Qt has no colour-scheme property here; the window colour's lightness decides.
    readonly property bool lightScheme: control.palette.window.hslLightness >= 0.5

    leftPadding: 20
    rightPadding: 20
    topPadding: 10
    bottomPadding: 10
    focusPolicy: Qt.NoFocus

    contentItem: Row {
        spacing: 8
        Image {
            objectName: "googleIcon"
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            source: "qrc:/Tarnwick/resources/GoogleIcon.svg"
            sourceSize: Qt.size(40, 40)
            fillMode: Image.Stretch
        }
        Text {
            objectName: "googleLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: "Sign in with Google"
            font.pixelSize: 16
            font.weight: Font.Medium
            color: control.lightScheme ? "white" : "black"
        }
    }
    background: Rectangle {
        objectName: "googlePill"
        radius: 20
        color: control.lightScheme ? "black" : "white"
    }
}
