#pragma once
#include <QScrollBar>

// The rail's scroll bar. Its size and room come from the rail's style sheet; it draws its handle
// itself, as the style sheet has it (a rounded dark glass), in one piece (see PaintInOnePiece): the
// style would fill the tall handle through Qt's painting threads and wait for them on every page
// switch that grows the rail.
class RailScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit RailScrollBar(QWidget *parent = nullptr);

    // The handle's outline in a rectangle: the style sheet's rounded border of that radius, each
    // corner an arc of its own.
    static QPainterPath handlePath(const QRect &rect, int radius);
    static constexpr int radius = 3;
    static QColor handleColour() { return QColor(0, 0, 0, 70); }
    // The rail's scroll area's style sheet, which gives the bar its size and room.
    static QString styleSheet();

protected:
    void paintEvent(QPaintEvent *event) override;
};
