// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import Tarnwick

// The root view of one window: shows the sign-in screen or the main screen according to
// the application's session, in every window alike.
FocusScope {
    id: root

    Loader {
        id: content
        objectName: "rootViewContent"
        focus: true
        anchors.fill: parent
        // By file, so that only the screen in view is compiled: a remembered session does
        // not wait for the sign-in screen, nor a signed-out window for the main screen.
        source: Session.state === SignInState.SignedIn ? "MainScreen.qml" : "SignInScreen.qml"
        onLoaded: {
            item.focus = true
            // Each screen that comes into view asks the account service again, once the
            // switch that brought it has finished.
            Qt.callLater(Session.checkSignInState)
        }
    }
}
