import QtQuick
import QtQuick.Layouts

// A leading item (a text, mostly) with the controls that follow it on its right. Where the row
// is too narrow to leave the leading item `leastLead` beside them, the controls go under it,
// each on a line of its own, instead of squeezing it away or being drawn over it. The children
// keep their Layout widths (preferred, least and most); the row places them itself.
Item {
    id: row
    property real leastLead: 150
    property real columnSpacing: 12
    property real rowSpacing: 8
    readonly property Item lead: children.length > 0 ? children[0] : null
    readonly property var trailing: {
        const out = [];
        for (let i = 1; i < children.length; ++i)
            if (children[i].visible)
                out.push(children[i]);
        return out;
    }
    // The room the controls after the first item take beside it, spacing included.
    readonly property real trailingWidth: trailing.reduce((sum, item) => sum + span(item) + columnSpacing, 0)
    readonly property bool stacked: width > 0 && width < leastLead + trailingWidth
    readonly property real leadHeight: lead && lead.visible ? lead.implicitHeight : 0

    // An item's width by its Layout properties.
    function span(item) {
        const l = item.Layout;
        const w = l.preferredWidth >= 0 ? l.preferredWidth : item.implicitWidth;
        return Math.min(Math.max(w, l.minimumWidth), l.maximumWidth);
    }

    Layout.fillWidth: true
    // The height follows the width the parent layout gives the row, and that layout does not
    // take a size hint that changes while it lays out (the row kept the height of the last way
    // it flowed, and the next rows were drawn over it): it is handed the new height afterwards,
    // which lays it out again.
    onImplicitHeightChanged: Qt.callLater(row.askForHeight)
    function askForHeight() {
        Layout.preferredHeight = implicitHeight;
        height = implicitHeight;
    }
    implicitWidth: (lead ? span(lead) : 0) + trailingWidth
    implicitHeight: stacked
        ? trailing.reduce((sum, item) => sum + rowSpacing + item.implicitHeight, leadHeight)
        : trailing.reduce((most, item) => Math.max(most, item.implicitHeight), leadHeight)

    // Each child's place, bound to what moves it: the row's size, the way it flows, what the
    // children ask for.
    function leadWidth() {
        return stacked ? width : Math.max(0, width - trailingWidth);
    }
    function blockTop() {
        return Math.max(0, (height - implicitHeight) / 2);
    }
    function xOf(item) {
        if (item === lead || stacked)
            return 0;
        let x = leadWidth();
        for (const other of trailing) {
            x += columnSpacing;
            if (other === item)
                break;
            x += span(other);
        }
        return x;
    }
    function yOf(item) {
        if (!stacked)
            return (Math.max(height, implicitHeight) - item.implicitHeight) / 2;
        let y = blockTop();
        if (item === lead)
            return y;
        y += leadHeight;
        for (const other of trailing) {
            y += rowSpacing;
            if (other === item)
                break;
            y += other.implicitHeight;
        }
        return y;
    }
    function widthOf(item) {
        return item === lead ? leadWidth() : Math.min(span(item), width);
    }
    Component.onCompleted: {
        for (let i = 0; i < children.length; ++i) {
            const item = children[i];
            item.x = Qt.binding(() => row.xOf(item));
            item.y = Qt.binding(() => row.yOf(item));
            item.width = Qt.binding(() => row.widthOf(item));
            item.height = Qt.binding(() => item.implicitHeight);
        }
    }
}
