import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick

// The sign-in screen. Every request goes through the session model; a failed email
// sign-in or sign-up is reported in the "Login Error" alert.
Pane {
    id: screen
    objectName: "signInScreen"

    property string email
    property string password
    property bool showingAlert: false

    padding: 0

    function finishEmailRequest() {
        if (Session.state === SignInState.SignedOut)
            screen.showingAlert = true
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 20

        Label {
            objectName: "title"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 40
            text: "Login"
            font.pixelSize: 26
            font.bold: true
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 400
            spacing: 15

            TextField {
                objectName: "emailField"
                Layout.fillWidth: true
                Layout.leftMargin: 30
                Layout.rightMargin: 30
                placeholderText: "Email"
                Accessible.name: placeholderText
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                text: screen.email
                onTextEdited: screen.email = text
            }
            TextField {
                objectName: "passwordField"
                Layout.fillWidth: true
                Layout.leftMargin: 30
                Layout.rightMargin: 30
                placeholderText: "Password"
                Accessible.name: placeholderText
                echoMode: TextInput.Password
                text: screen.password
                onTextEdited: screen.password = text
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 20
            spacing: 10

            PrimaryButton {
                objectName: "signInButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.leftMargin: 30
                Layout.rightMargin: 30
                text: "Sign In with Email"
                onClicked: Session.signInWithEmailTask(screen.email, screen.password)
                           .then(screen.finishEmailRequest)
            }
            PrimaryButton {
                objectName: "signUpButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.leftMargin: 30
                Layout.rightMargin: 30
                text: "Sign Up"
                onClicked: Session.signUpWithEmailTask(screen.email, screen.password)
                           .then(screen.finishEmailRequest)
            }
            Item {
                objectName: "googleButtonBox"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 210
                Layout.preferredHeight: 40
                Accessible.role: Accessible.Button
                Accessible.name: "Sign in with Google"
                Accessible.onPressAction: Session.signInWithGoogleTask()

                GoogleSignInButton {
                    anchors.centerIn: parent
                }
                TapHandler {
                    onSingleTapped: Session.signInWithGoogleTask()
                }
            }
        }

        Label {
            objectName: "successLine"
            Layout.alignment: Qt.AlignHCenter
            visible: Session.state === SignInState.SignedIn
            text: "Logged in successfully"
        }

        Item { Layout.fillHeight: true }
    }

    Dialog {
        id: alert
        objectName: "loginErrorAlert"
        anchors.centerIn: parent
        modal: true
        title: "Login Error"
        standardButtons: Dialog.Ok
        width: Math.min(screen.width - 40, 420)
        visible: screen.showingAlert
        onClosed: screen.showingAlert = false

        contentItem: Label {
            objectName: "alertMessage"
            text: Session.errorMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
}
