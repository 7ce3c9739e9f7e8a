// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick

// The sign-in screen. Every request goes through the session model; a failed email
// sign-in or sign-up is reported in the "Login Error" alert, and so is a Google sign-in
// that the configuration does not allow. Other Google failures happen in the browser,
// where the person saw them already.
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

    function finishGoogleRequest() {
        if (Session.state === SignInState.SignedOut && Session.setUpError)
            screen.showingAlert = true
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 20

        Label {
            objectName: "title"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 40
            text: qsTr("Login")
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
                focus: true
                Layout.fillWidth: true
                Layout.leftMargin: 30
                Layout.rightMargin: 30
                placeholderText: qsTr("Email")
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
                placeholderText: qsTr("Password")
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
                text: qsTr("Sign In with Email")
                onClicked: Session.signInWithEmailTask(screen.email, screen.password)
                           .then(screen.finishEmailRequest)
            }
            PrimaryButton {
                objectName: "signUpButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.leftMargin: 30
                Layout.rightMargin: 30
                text: qsTr("Sign Up")
                onClicked: Session.signUpWithEmailTask(screen.email, screen.password)
                           .then(screen.finishEmailRequest)
            }
            GoogleSignInButton {
                objectName: "googleButtonBox"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 210
                Layout.preferredHeight: 40
                onClicked: Session.signInWithGoogleTask().then(screen.finishGoogleRequest)
            }
        }

        // Without a cloud configuration no button can work: said at once, not after a press.
        Label {
            objectName: "configProblemLine"
            Layout.fillWidth: true
            Layout.leftMargin: 30
            Layout.rightMargin: 30
            Layout.topMargin: -10
            visible: text !== ""
            text: Session.configProblem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "red"
        }

        Label {
            objectName: "successLine"
            Layout.alignment: Qt.AlignHCenter
            visible: Session.state === SignInState.SignedIn
            text: qsTr("Logged in successfully")
        }

        Item { Layout.fillHeight: true }
    }

    Dialog {
        id: alert
        objectName: "loginErrorAlert"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Login Error")
        width: Math.min(screen.width - 40, 420)
        visible: screen.showingAlert
        // The keyboard goes to OK, so that Space or Escape closes the alert.
        focus: true
        onOpened: okButton.forceActiveFocus(Qt.TabFocusReason)
        onClosed: screen.showingAlert = false

        contentItem: Label {
            objectName: "alertMessage"
            text: Session.errorMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        // Its own OK rather than a standard button: the text is translated with the rest,
        // and a screen reader's press reaches it.
        footer: DialogButtonBox {
            Button {
                id: okButton
                objectName: "alertOkButton"
                text: qsTr("OK")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                Accessible.name: text
                Accessible.onPressAction: okButton.clicked()
            }
        }
    }
}
