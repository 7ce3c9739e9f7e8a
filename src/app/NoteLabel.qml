// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A line of the main screen that says something only while it has text: a note in grey,
// a problem in red, or plain; small unless told otherwise.
Label {
    enum Tone { Plain, Note, Problem }

    property int tone: NoteLabel.Note
    property bool small: true

    Layout.fillWidth: true
    visible: text !== ""
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: small ? Math.round(Qt.application.font.pixelSize * 0.85)
                          : Qt.application.font.pixelSize
    // Lighter on a dark window, so that the line stays readable there.
    readonly property bool onDark: palette.window.hslLightness < 0.5
    color: tone === NoteLabel.Problem ? (onDark ? "#ff6b6b" : "red")
         : tone === NoteLabel.Note ? (onDark ? "#a6a6a6" : "gray")
         : palette.windowText
}
