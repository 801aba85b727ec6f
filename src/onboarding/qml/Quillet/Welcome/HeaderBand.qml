import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Quillet.Ui

// The band at the window's top that the header covers: the header's part below its rise, at
// the header's scale (smaller on a short screen). A click on the mascot melts it, a drag moves
// the window, and the keys reach the mascot too (Space or Return melts it).
Item {
    id: band
    required property QtObject welcome
    readonly property real s: welcome.headerScale
    // Header rows above the window's top edge. The layout leaves 111 above; the quill's tip
    // reaches 16 higher than that, so the header sits that much lower and the tip shows whole.
    readonly property real rise: 95
    implicitHeight: 230 * s
    clip: true

    WelcomeHeader {
        id: header
        welcome: band.welcome
        transformOrigin: Item.Top
        scale: band.s
        x: (band.width - width) / 2
        y: -band.rise * band.s
    }
    // Header coordinates of a point of the band.
    function headerPoint(x, y) {
        return Qt.point((x - band.width / 2) / s + 230, y / s + rise)
    }
    MouseArea {
        anchors.fill: parent
        property point pressedAt
        property bool dragged: false
        onPressed: mouse => { pressedAt = Qt.point(mouse.x, mouse.y); dragged = false }
        onPositionChanged: mouse => {
            if (!dragged && Math.abs(mouse.x - pressedAt.x) + Math.abs(mouse.y - pressedAt.y) >= 3) {
                dragged = true
                if (band.Window.window)
                    band.Window.window.startSystemMove()
            }
        }
        onClicked: mouse => {
            if (dragged)
                return
            const p = band.headerPoint(mouse.x, mouse.y)
            band.welcome.headerClick(p.x, p.y)
        }
    }
    // The mascot's visible part, for the keys: 400 wide, down to 260 below the header's top.
    Item {
        id: mascot
        objectName: "mascotKey"
        x: band.width / 2 - 200 * band.s
        y: 0
        width: 400 * band.s
        height: (260 - band.rise) * band.s
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: "Quill. Click to melt"
        Keys.onSpacePressed: band.welcome.meltOnce()
        Keys.onReturnPressed: band.welcome.meltOnce()
        Keys.onEnterPressed: band.welcome.meltOnce()
        FocusRing { shown: mascot.activeFocus; gap: -4; itemRadius: 14 }
        HoverHandler { id: hover }
        ToolTip.visible: hover.hovered
        ToolTip.delay: 600
        ToolTip.text: "Click to melt"
    }
}
