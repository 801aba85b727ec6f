import QtQuick
import QtQuick.Layouts
import Quillet.Ui

// The legal documents on the maker's site, one row each.
ColumnLayout {
    id: pane
    required property QtObject settings
    required property QtObject prefs
    spacing: 14

    SettingsCard {
        objectName: "documents"
        visible: pane.prefs.legalDocuments.length > 0
        Repeater {
            model: pane.prefs.legalDocuments
            ColumnLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 0
                Hairline { objectName: "hairline"; visible: index > 0; inset: 18 }
                Item {
                    id: document
                    objectName: "document-" + index
                    Layout.fillWidth: true
                    implicitHeight: Math.max(50, line.implicitHeight + 18)
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Link
                    Accessible.name: modelData.title
                    Keys.onSpacePressed: pane.prefs.openLegal(modelData.path)
                    Keys.onReturnPressed: pane.prefs.openLegal(modelData.path)
                    FocusRing { shown: document.activeFocus; gap: -2; itemRadius: 10 }
                    RowLayout {
                        id: line
                        anchors.fill: parent
                        anchors.leftMargin: 18
                        anchors.rightMargin: 18
                        spacing: 16
                        RowText { title: modelData.title; detail: modelData.detail; size: 14 }
                        Symbol { name: "link"; font.pixelSize: 12; font.weight: Font.DemiBold; color: WelcomePalette.tertiary }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: pane.prefs.openLegal(modelData.path)
                    }
                }
            }
        }
    }

    // The sentence with its two links; each link takes the keys on its own.
    Flow {
        objectName: "agreement"
        Layout.fillWidth: true
        Layout.leftMargin: 2
        Layout.rightMargin: 2
        spacing: 0
        Text { text: "By using Quillet™ you agree to the "; font.pixelSize: 12; color: WelcomePalette.secondary }
        TextLink {
            objectName: "termsLink"
            text: "Terms of Service"
            font.weight: Font.Normal
            onActivated: pane.prefs.openLegal("/terms/")
        }
        Text { text: " and the "; font.pixelSize: 12; color: WelcomePalette.secondary }
        TextLink {
            objectName: "privacyLink"
            text: "Privacy Policy"
            font.weight: Font.Normal
            onActivated: pane.prefs.openLegal("/privacy/")
        }
        Text { text: "."; font.pixelSize: 12; color: WelcomePalette.secondary }
    }
    Text {
        objectName: "notice"
        Layout.fillWidth: true
        Layout.leftMargin: 2
        Layout.rightMargin: 2
        Layout.topMargin: -9
        text: pane.prefs.noticeLines[0]
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: WelcomePalette.secondary
    }
}
