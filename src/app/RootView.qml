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
        sourceComponent: Session.state === SignInState.SignedIn ? mainScreen : signInScreen
        // Each screen that comes into view asks the account service again, once the
        // switch that brought it has finished.
        onLoaded: Qt.callLater(Session.checkSignInState)
    }

    Component {
        id: mainScreen
        MainScreen {
            focus: true
        }
    }

    Component {
        id: signInScreen
        SignInScreen {
            focus: true
        }
    }
}
