#pragma once
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QQuickView>
#include <QRegion>

#include <functional>

// A small borderless, see-through window that rides on another window's top edge (the mascot
// over the settings and welcome windows). It never takes the focus; it follows its parent when
// the parent moves. A click calls onClick; a drag moves the parent instead, without a click.
class HeaderWindow : public QQuickView
{
    Q_OBJECT
public:
    // size in points; inset from the parent's left edge; rise = how far it reaches above the
    // parent's top edge (its frame's top, the title bar included).
    HeaderWindow(QQmlEngine *engine, QWindow *parent, QSize size, int inset, int rise);

    QWindow *parentWindow() const { return m_parent; }
    // Puts the window at its place on the parent and shows it, and keeps it there as the
    // parent moves, until the parent hides.
    void place();
    // Its place: rise above the parent's frame; none where that would leave the screen's
    // visible frame.
    QRect placement() const;
    // The part of the window that is drawn on and takes the pointer (window coordinates); the
    // rest lets clicks through to what lies beneath, the parent's controls among it.
    void setShape(const QRegion &shape);
    QRegion shape() const { return m_shape; }
    // Where no compositing manager runs, what the window does not draw on shows black rather
    // than what lies beneath: the window is then cut to this region, the pixels its picture
    // covers now, instead (none: the shape above serves).
    void setPlainShape(const QRegion &shape);
    QRegion plainShape() const { return m_plainShape; }
    // The region the window is cut to now: the plain shape without a compositing manager.
    QRegion shownShape() const;
    // Where any of the pictures draws when fitted (aspect kept, centred) into a rectangle, with
    // a margin around.
    static QRegion opaqueRegion(const QList<QImage> &pictures, const QRect &into, int margin);
    // The points the picture, fitted the same way, covers at least half (alpha 128 of 255).
    static QRegion opaquePixels(const QImage &picture, const QRect &into);

    std::function<void()> onClick;
    // Where the last press was, in this window's coordinates.
    QPoint pressPosition() const { return mapFromGlobal(m_pressGlobal); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyShape();

    QPointer<QWindow> m_parent;
    int m_inset;
    int m_rise;
    bool m_riding = false;
    bool m_pressed = false;
    bool m_dragged = false;
    QPoint m_pressGlobal;
    QPoint m_parentAtPress;
    QRegion m_shape;
    QRegion m_plainShape;
    QRegion m_applied;
};
