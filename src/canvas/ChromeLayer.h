#pragma once
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

// The editing aids over the canvas as a picture of their own. Thin outlines across the whole
// canvas take the raster engine a millisecond or two, and from the main thread it hands them out
// to Qt's pool in pieces. So the picture is painted on one thread of that pool as soon as the aids
// change, while the canvas's repaint draws the document; the chrome's paint then only lays the
// finished pixels over it. The picture is painted in the very device pixels it is laid on, with
// the same painter calls, so it looks as the aids painted straight onto the document would.
class ChromeLayer
{
public:
    // How far a grip's soft shadow reaches beyond its dot.
    static constexpr double shadowRadius = 2.5;

    struct Grip
    {
        QPointF point;
        double radius = 0; // as shown (grown or not)
        bool strong = false;
        bool operator==(const Grip &) const = default;
    };

    // Everything the aids' look depends on, in the chrome's coordinates.
    struct Scene
    {
        std::optional<QPainterPath> exportBox;
        std::optional<QPainterPath> cropBorder;
        std::optional<QPainterPath> textBox;
        std::optional<QPainterPath> textHover;
        std::optional<QPainterPath> selectionOutline;
        std::optional<QPainterPath> marquee;
        QList<Grip> grips;
        std::optional<QRectF> trash;
        std::optional<QRectF> grip;
        QImage trashIcon;
        QImage gripIcon;
        QRectF canvasArea; // null: no clip
        QPointF shake;
        QColor accent;
        QRectF bounds; // the chrome's own rect
        // From the chrome's coordinates to the pixels of the device it is painted on.
        QTransform device;

        bool operator==(const Scene &) const = default;
        // Where anything is drawn, in the chrome's coordinates.
        QRectF reach() const;
    };

    ChromeLayer();
    ~ChromeLayer();

    // Paints the aids with p, in the chrome's coordinates.
    static void paint(QPainter &p, const Scene &scene);

    // Starts painting the picture of scene on a pool thread, unless it is the scene last asked
    // for.
    void prepare(const Scene &scene);
    // Lays the picture of scene over what p has painted: waits for it when it is being painted
    // (for 4 ms at most, and not again once it was late: the aids are then painted straight over
    // the document), paints it first when it was not asked for. p paints on the device scene was
    // made for, with no transformation of its own.
    void draw(QPainter &p, const Scene &scene);
    // How many pictures were painted (tests read it), and how many of them were not asked for
    // before the paint that needed them.
    int picturesMade() const { return m_made; }
    int picturesUnforeseen() const { return m_unforeseen; }
    // How many paints drew the aids straight because their picture's job was late.
    int paintedStraight() const { return m_paintedStraight; }
    // How many times memory was set aside to paint pictures in: once, while the chrome keeps its
    // size and no job is late.
    int roomsMade() const;
    // Runs f on the painting thread as each picture asked for from now on begins (tests hold a
    // job there).
    void setOnMaking(std::function<void()> f) { m_onMaking = std::move(f); }

private:
    struct Room;
    struct SpareRoom;
    struct Picture;
    // A picture of scene, to replace the current one at once.
    std::shared_ptr<Picture> newPicture(const Scene &scene);
    std::shared_ptr<Picture> m_picture;
    std::shared_ptr<SpareRoom> m_spare;
    int m_made = 0;
    int m_unforeseen = 0;
    int m_paintedStraight = 0;
    std::function<void()> m_onMaking;
};
