// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtQuick.Controls

// The sign-in screen's text button: a 200 x 40 purple rounded rectangle with white
// text that turns faint with purple text while held down.
Button {
    id: control

    readonly property color purple: "#af52de"

    padding: 0
    implicitWidth: 200
    implicitHeight: 40
    font.pixelSize: 16
    font.weight: Font.Medium
    Accessible.name: text
    // Quick Controls buttons leave a screen reader's press unanswered.
    Accessible.onPressAction: control.clicked()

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

        // Shown for keyboard focus only, as the standard controls do.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -4
            radius: parent.radius + 4
            color: "transparent"
            border.width: 2
            border.color: control.palette.highlight
            visible: control.visualFocus
        }
    }
}
