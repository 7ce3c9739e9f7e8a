import QtQuick
import Tarnwick

// The root view of one window: owns the window's session model and shows the sign-in
// screen or the main screen according to its state.
Item {
    id: root

    readonly property AuthenticationViewModel authViewModel: AuthenticationViewModel {}

    Loader {
        id: content
        objectName: "mainViewContent"
        anchors.fill: parent
        sourceComponent: root.authViewModel.state === SignInState.SignedIn ? mainScreen : signInScreen
        // Each screen that comes into view asks the account service again, once the
        // switch that brought it has finished.
        onLoaded: Qt.callLater(root.authViewModel.checkSignInState)
    }

    Component {
        id: mainScreen
        ContentViewScreen {
            authViewModel: root.authViewModel
        }
    }

    Component {
        id: signInScreen
        LoginView {
            authViewModel: root.authViewModel
        }
    }
}
