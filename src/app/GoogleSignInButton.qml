// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtQuick.Controls

// The branded "Sign in with Google" pill, always the inverse of the window: black with
// white text on a light window, white with black text on a dark one. The whole area the
// button is given takes clicks; the pill keeps its natural size in its middle.
AbstractButton {
    id: control

    // Qt has no colour-scheme property here; the window colour's lightness decides.
    readonly property bool lightScheme: control.palette.window.hslLightness >= 0.5

    padding: 0
    text: qsTr("Sign in with Google")
    Accessible.name: text
    // Quick Controls buttons leave a screen reader's press unanswered.
    Accessible.onPressAction: control.clicked()

    // Plain items only inside: a nested control would take the clicks for itself.
    contentItem: Item {
        implicitWidth: pill.implicitWidth
        implicitHeight: pill.implicitHeight

        Item {
            id: pill
            objectName: "googleSignInButton"
            anchors.centerIn: parent
            implicitWidth: label.implicitWidth + 40
            implicitHeight: label.implicitHeight + 20

            Rectangle {
                objectName: "googlePill"
                anchors.fill: parent
                radius: 20
                color: control.lightScheme ? "black" : "white"
            }
            // Shown for keyboard focus only, as the standard controls do.
            Rectangle {
                objectName: "focusRing"
                anchors.fill: parent
                anchors.margins: -4
                radius: 24
                color: "transparent"
                border.width: 2
                border.color: control.palette.highlight
                visible: control.visualFocus
            }
            Row {
                id: label
                anchors.centerIn: parent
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
                    text: control.text
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    color: control.lightScheme ? "white" : "black"
                }
            }
        }
    }
}
