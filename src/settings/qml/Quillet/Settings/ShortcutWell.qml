import QtQuick
import QtQuick.Layouts
import Quillet.Ui

// The big keycaps of the main shortcut, with its Record/Change/Cancel button. Where the well is
// too narrow for the keycaps and the button side by side, the button goes under the keycaps, and
// keycaps that do not fit on one line wrap.
Rectangle {
    id: well
    property var caps: []
    property bool recording: false
    property var held: []
    signal toggle()
    readonly property var shownCaps: recording ? held : caps
    implicitHeight: layout.implicitHeight + 28
    radius: 16
    color: Qt.rgba(0, 0, 0, 0.24)
    border.width: recording ? 2 : 0.5
    border.color: recording ? WelcomePalette.accent : Qt.rgba(1, 1, 1, 0.10)
    Behavior on border.width { NumberAnimation { duration: 150 } }

    ReflowRow {
        id: layout
        x: 16
        y: 14
        width: parent.width - 16 - 14
        columnSpacing: 14
        rowSpacing: 12
        leastLead: keys.naturalWidth
        Item {
            id: keycapArea
            objectName: "keycapArea"
            Layout.fillWidth: true
            Layout.preferredWidth: keys.naturalWidth
            implicitHeight: keys.implicitHeight
            // A stop of the Tab chain, like the keycaps of the other actions.
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: well.recording ? "Recording a shortcut" : "Shortcut " + well.caps.join("") + ". Click to change"
            Accessible.onPressAction: well.toggle()
            Keys.onSpacePressed: well.toggle()
            Keys.onReturnPressed: well.toggle()
            Keys.onEnterPressed: well.toggle()
            FocusRing { shown: keycapArea.activeFocus; itemRadius: 12 }
            Flow {
                id: keys
                width: parent.width
                spacing: 8
                // The width of the keycaps on one line.
                readonly property real naturalWidth: {
                    let sum = 0, n = 0;
                    for (let i = 0; i < children.length; ++i) {
                        const child = children[i];
                        if (child.visible && child.implicitWidth > 0) {
                            sum += child.implicitWidth;
                            ++n;
                        }
                    }
                    return Math.ceil(sum + spacing * Math.max(0, n - 1));
                }
                Repeater {
                    model: well.shownCaps
                    BigKeycap { required property var modelData; cap: modelData }
                }
                Text {
                    objectName: "wellText"
                    visible: well.shownCaps.length === 0
                    height: 58
                    leftPadding: 6
                    verticalAlignment: Text.AlignVCenter
                    text: well.recording ? "Press the keys you want" : "No shortcut yet"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: well.recording ? WelcomePalette.primary : WelcomePalette.secondary
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: well.toggle()
            }
        }
        PillButton {
            objectName: "wellButton"
            text: well.recording ? "Cancel" : well.caps.length > 0 ? "Change" : "Record"
            size: 14
            controlSize: "extraLarge"
            onClicked: well.toggle()
        }
    }
}
