import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Quillet.Ui

// The welcome window's content: the header's band, the four steps, the footer and the
// agreement sentence, and the window's close button. Its height is the content's: every change
// is reported to the model. Every control is reached by Tab and shows a ring while it has the
// keys; Return presses the finish button unless the control with the keys takes it.
Rectangle {
    id: root
    required property QtObject welcome
    color: WelcomePalette.background
    implicitWidth: 600
    implicitHeight: stack.implicitHeight
    focus: true
    onImplicitHeightChanged: heightReport.restart()
    Component.onCompleted: welcome.reportHeight(implicitHeight)
    Keys.onReturnPressed: welcome.finish()
    Keys.onEnterPressed: welcome.finish()
    // Escape (unless a shortcut is being recorded, which takes it) and Ctrl+W close the window.
    Keys.onEscapePressed: event => {
        if (root.welcome.recording) {
            event.accepted = false;
            return;
        }
        root.Window.window.close();
    }
    Shortcut {
        sequences: [StandardKey.Close]
        onActivated: root.Window.window.close()
    }

    // Several rows may change at once: one report for all of them.
    Timer {
        id: heightReport
        interval: 0
        onTriggered: root.welcome.reportHeight(root.implicitHeight)
    }

    // The window moves by its background.
    MouseArea {
        anchors.fill: parent
        onPressed: root.Window.window && root.Window.window.startSystemMove()
    }

    ColumnLayout {
        id: stack
        width: 600
        height: parent.height
        spacing: 0

        HeaderBand {
            id: band
            objectName: "headerBand"
            welcome: root.welcome
            Layout.fillWidth: true
        }

        // The steps. A window too tall for its screen is made shorter than its content: then
        // the list scrolls, with its scroll bar showing, and the footer stays in view.
        Flickable {
            id: stepList
            objectName: "stepList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: steps.implicitHeight
            contentWidth: width
            contentHeight: steps.implicitHeight
            clip: true
            interactive: contentHeight > height + 0.5
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                objectName: "stepScrollBar"
                policy: stepList.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            // Brings a part of the list into view (list coordinates), its top first.
            function reveal(y, height) {
                const margin = 8;
                if (y - margin < contentY)
                    contentY = Math.max(0, y - margin);
                else if (y + height + margin > contentY + stepList.height)
                    contentY = Math.max(0, Math.min(contentHeight - stepList.height, y + height + margin - stepList.height,
                                                    y - margin));
            }

            ColumnLayout {
                id: steps
                x: 28
                width: stepList.width - 56
                spacing: 0
                Repeater {
                    id: stepRows
                    model: 4
                    StepRow {
                        required property int index
                        objectName: "step" + index
                        welcome: root.welcome
                        step: index
                        Layout.fillWidth: true
                    }
                }
            }
            // The open step comes into view when it opens or grows; so does the control the
            // keyboard moves to.
            Timer {
                id: revealOpen
                interval: 0
                onTriggered: {
                    const row = root.welcome.openStep >= 0 ? stepRows.itemAt(root.welcome.openStep) : null;
                    if (row)
                        stepList.reveal(row.y, row.height);
                }
            }
            Connections {
                target: root.welcome
                function onOpenStepChanged() { revealOpen.restart() }
            }
            onHeightChanged: revealOpen.restart()
            Connections {
                target: root.Window.window
                function onActiveFocusItemChanged() {
                    const item = root.Window.window ? root.Window.window.activeFocusItem : null;
                    let inside = item;
                    while (inside && inside !== steps)
                        inside = inside.parent;
                    if (!inside)
                        return;
                    const box = item.mapToItem(steps, 0, 0, item.width, item.height);
                    stepList.reveal(box.y, box.height);
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 12
            implicitHeight: 0.5
            color: WelcomePalette.hairline
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.leftMargin: 78
            Layout.bottomMargin: 12
            Layout.rightMargin: 28
            spacing: 16

            CheckBox {
                id: login
                objectName: "loginBox"
                text: "Open Quillet™ when I log in"
                checked: root.welcome.login
                onToggled: root.welcome.setLogin(checked)
                font.pixelSize: 14
                padding: 0
                spacing: 8
                contentItem: Text {
                    leftPadding: login.indicator.width + login.spacing
                    text: login.text
                    font: login.font
                    color: WelcomePalette.primary
                    verticalAlignment: Text.AlignVCenter
                }
                indicator: Rectangle {
                    implicitWidth: 16
                    implicitHeight: 16
                    y: (login.height - height) / 2
                    radius: 4
                    FocusRing { shown: login.visualFocus; itemRadius: 4 }
                    color: login.checked ? WelcomePalette.accent : "transparent"
                    border.width: login.checked ? 0 : 1
                    border.color: WelcomePalette.waitingRing
                    Text {
                        anchors.centerIn: parent
                        visible: login.checked
                        text: "✓"
                        color: "white"
                        font.pixelSize: 12
                        font.bold: true
                    }
                }
            }
            Item { Layout.fillWidth: true }
            PillButton {
                objectName: "finishButton"
                text: root.welcome.screen && root.welcome.access ? "Done" : "Finish later"
                prominent: root.welcome.current < 0
                size: 14
                controlSize: "extraLarge"
                onClicked: root.welcome.finish()
            }
        }

        // The sentence with its two links; each link takes the keys on its own.
        Flow {
            objectName: "agreement"
            Layout.fillWidth: true
            Layout.leftMargin: 78
            Layout.rightMargin: 28
            Layout.bottomMargin: 18
            spacing: 0
            Text { text: "By using Quillet™ you agree to the "; font.pixelSize: 12; color: WelcomePalette.secondary }
            TextLink {
                objectName: "termsLink"
                text: "Terms of Service"
                font.weight: Font.Normal
                onActivated: root.welcome.openLegal("/terms/")
            }
            Text { text: " and the "; font.pixelSize: 12; color: WelcomePalette.secondary }
            TextLink {
                objectName: "privacyLink"
                text: "Privacy Policy"
                font.weight: Font.Normal
                onActivated: root.welcome.openLegal("/privacy/")
            }
            Text { text: "."; font.pixelSize: 12; color: WelcomePalette.secondary }
        }
    }

    // A staged window says so in its corner, clear of the footer's row.
    Rectangle {
        objectName: "previewBadge"
        visible: root.welcome.staged
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 14
        implicitWidth: badgeText.implicitWidth + 18
        implicitHeight: badgeText.implicitHeight + 8
        radius: height / 2
        color: "#FF9F0A"
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: "Preview only"
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: "black"
        }
        HoverHandler { id: badgeHover }
        ToolTip.visible: badgeHover.hovered
        ToolTip.text: "Staged with --welcome: these ticks are not what this computer allows."
    }

    // The window has no title bar: its own close button, in the corner where the desktop puts it.
    Button {
        id: closeButton
        objectName: "closeButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        implicitWidth: 26
        implicitHeight: 26
        hoverEnabled: true
        Accessible.name: "Close"
        Keys.onReturnPressed: closeButton.clicked()
        Keys.onEnterPressed: closeButton.clicked()
        onClicked: root.Window.window.close()
        contentItem: Text {
            text: "✕"
            font.pixelSize: 12
            font.bold: true
            color: closeButton.hovered ? WelcomePalette.primary : WelcomePalette.secondary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 13
            color: closeButton.down ? Qt.rgba(1, 1, 1, 0.2) : closeButton.hovered ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(1, 1, 1, 0.07)
            FocusRing { shown: closeButton.visualFocus; itemRadius: 13 }
        }
    }
}
