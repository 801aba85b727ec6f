import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillet.Ui

// The title page: the mascot, the name, versions, and the links. Centred in the height it is
// given; where that is too short, it is as tall as its content and the page scrolls.
Item {
    id: pane
    required property QtObject settings
    required property QtObject prefs
    readonly property real topRoom: 12
    readonly property real bottomRoom: 20
    implicitHeight: column.implicitHeight + topRoom + bottomRoom

    // The width of a line of the items side by side.
    function lineWidth(items, spacing) {
        let sum = 0, n = 0;
        for (let i = 0; i < items.length; ++i) {
            if (items[i].visible) {
                sum += items[i].implicitWidth;
                ++n;
            }
        }
        return sum + spacing * Math.max(0, n - 1);
    }

    ColumnLayout {
        id: column
        objectName: "aboutColumn"
        width: parent.width
        y: Math.max(pane.topRoom, (pane.height - pane.bottomRoom - implicitHeight) / 2)
        spacing: 4

        // A click, or Space or Return while it has the keys, melts it one stage further.
        Item {
            id: mascot
            objectName: "mascot"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: -16
            implicitWidth: 250
            implicitHeight: 231
            activeFocusOnTab: true
            function melt() { pane.settings.aboutMelt = (pane.settings.aboutMelt + 1) % 10 }
            Accessible.role: Accessible.Button
            Accessible.name: "Quill. Click to melt"
            Accessible.onPressAction: mascot.melt()
            Keys.onSpacePressed: mascot.melt()
            Keys.onReturnPressed: mascot.melt()
            Keys.onEnterPressed: mascot.melt()
            QuillStack { anchors.fill: parent; stage: pane.settings.aboutMelt }
            FocusRing { shown: mascot.activeFocus; gap: -6; itemRadius: 18 }
            HoverHandler { id: mascotHover }
            ToolTip.visible: mascotHover.hovered
            ToolTip.delay: 600
            ToolTip.text: "Click to melt"
            MouseArea {
                anchors.fill: parent
                onClicked: mascot.melt()
            }
        }
        Text { Layout.alignment: Qt.AlignHCenter; text: "Quillet™"; font.pixelSize: 26; font.bold: true; font.letterSpacing: -0.5; color: WelcomePalette.primary }
        Text { Layout.alignment: Qt.AlignHCenter; text: "The AI coder’s QA screenshot tool"; font.pixelSize: 14; color: WelcomePalette.secondary }
        Text { objectName: "versionLine"; Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 2; text: pane.prefs.versionLine; font.pixelSize: 12; color: WelcomePalette.tertiary }
        Text { objectName: "buildLine"; Layout.alignment: Qt.AlignHCenter; text: pane.prefs.buildLine; font.pixelSize: 11; color: WelcomePalette.tertiary }

        // Side by side, or one under the other where the pane is narrow.
        GridLayout {
            id: buttons
            objectName: "buttons"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 18
            columnSpacing: 10
            rowSpacing: 8
            columns: pane.lineWidth(children, columnSpacing) <= pane.width - 40 ? children.length : 1
            PillButton {
                objectName: "checkForUpdates"
                Layout.alignment: Qt.AlignHCenter
                visible: pane.settings.updatesAvailable
                prominent: true
                text: "Check for Updates…"
                size: 13.5
                controlSize: "large"
                onClicked: pane.settings.checkForUpdates()
            }
            PillButton {
                objectName: "releaseNotes"
                Layout.alignment: Qt.AlignHCenter
                visible: pane.settings.updatesAvailable
                text: "What’s New…"
                size: 13.5
                controlSize: "large"
                onClicked: pane.settings.showReleaseNotes()
            }
            PillButton {
                objectName: "onboarding"
                Layout.alignment: Qt.AlignHCenter
                text: "Onboarding…"
                enabled: pane.settings.unavailable.indexOf("openOnboarding") < 0
                size: 13.5
                controlSize: "large"
                onClicked: pane.settings.openOnboarding()
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 22
            spacing: 3
            Text {
                objectName: "credit"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: pane.width - 40
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: pane.prefs.creditLine
                font.pixelSize: 12
                color: WelcomePalette.secondary
            }
            TextLink {
                objectName: "mail"
                visible: pane.prefs.makerEmail.length > 0
                Layout.alignment: Qt.AlignHCenter
                text: pane.prefs.makerEmail
                onActivated: pane.prefs.writeMail()
            }
            GridLayout {
                objectName: "links"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                columnSpacing: 16
                rowSpacing: 6
                columns: pane.lineWidth(children, columnSpacing) <= pane.width - 40 ? children.length : 2
                TextLink { Layout.alignment: Qt.AlignHCenter; text: "Terms"; onActivated: pane.prefs.openLegal("/terms/") }
                TextLink { Layout.alignment: Qt.AlignHCenter; text: "Privacy"; onActivated: pane.prefs.openLegal("/privacy/") }
                TextLink { Layout.alignment: Qt.AlignHCenter; text: "Accessibility"; onActivated: pane.prefs.openLegal("/accessibility/") }
                TextLink { objectName: "allLegal"; Layout.alignment: Qt.AlignHCenter; text: "All Legal"; onActivated: pane.settings.select(6) }
            }
            Text {
                objectName: "notice"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                Layout.maximumWidth: pane.width - 40
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: pane.prefs.noticeLines.join("\n")
                font.pixelSize: 11
                color: WelcomePalette.tertiary
            }
        }
    }
}
