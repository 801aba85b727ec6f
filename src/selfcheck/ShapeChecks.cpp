#include "ShapeChecks.h"

#include "Autopilot.h"
#include "CanvasRoom.h"
#include "CanvasSessions.h"
#include "Chain.h"
#include "Detail.h"
#include "HistoryPause.h"

#include "app/PreferenceReaders.h"
#include "canvas/CanvasController.h"
#include "document/NoteLayout.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/TextItemView.h"
#include "canvas/Toolbar.h"
#include "capture/CaptureSession.h"
#include "capture/ClipboardPicture.h"
#include "capture/OverlayView.h"
#include "export/ExportScene.h"
#include "export/TextLayout.h"
#include "platform/Preferences.h"

#include <cmath>

namespace Autopilot {
namespace {
constexpr int wideStep = 21;
constexpr int shapeStep = 22;
constexpr int checksStep = 23;

// The whole number nearest to x, halves away from zero.
int nearest(double x)
{
    return int(std::round(x));
}

// The font new comments are typed in.
QString commentFont()
{
    return Prefs::recentFonts().value(0, QStringLiteral("Menlo-Bold"));
}

void setStyleSize(int size)
{
    Prefs::store().setValue(QStringLiteral("style.size"), size);
}

// What the checks measure on a canvas, in host coordinates.
struct Measures
{
    QRectF area; // the scroll view's frame
    QRectF shot;
    QRectF box;  // the editing box; null when nothing is edited
};

Measures measure(const CanvasController *c)
{
    return {QRectF(c->scrollView->geometry()), c->toHost(c->markup.shotRect()), c->editingBoxFrame()};
}

// The text frame of a comment in host coordinates; the null rectangle without one.
QRectF textOf(const CanvasController *c, const std::optional<QUuid> &id)
{
    const auto frame = id ? c->textFrame(*id) : std::nullopt;
    return frame ? c->toHost(*frame) : QRectF();
}

std::optional<QUuid> edited(const CanvasController *c)
{
    return c->editing ? std::optional(c->editing->itemID()) : std::nullopt;
}

// How many lines the text frame holds: its height over the line the comment was laid out with
// (at 72 dpi, rounded up) times the magnification.
int linesOf(const CanvasController *c, const std::optional<QUuid> &id, const QRectF &text)
{
    Item item = id ? c->markup.item(*id).value_or(Item()) : Item();
    if (item.font.isEmpty())
        item.font = c->font;
    const double step = Item::sizeScales[std::size_t(std::clamp(c->size, 0, 3))];
    const double line = TextLayout::lineHeight(TextLayout::font(item, step * c->markup.unit))
                        * c->scrollView->magnification();
    return line > 0 ? nearest(text.height() / line) : 0;
}

QString placementDetail(const Measures &m, const QRectF &text, int lines)
{
    return QStringLiteral("shot ") + Detail::text(m.shot) + QStringLiteral(" box ") + Detail::text(m.box)
           + QStringLiteral(" text ") + Detail::text(text) + QStringLiteral(" lines ") + Detail::text(lines)
           + QStringLiteral(" area ") + Detail::text(m.area);
}

bool centred(const Measures &m)
{
    return std::abs(m.shot.center().x() - m.area.center().x()) < 2;
}

QString placementSentence(const Shape &shape)
{
    if (shape.above)
        return QStringLiteral("a ") + shape.name + QStringLiteral(" shot is centred with its comment above it, across it in a few lines");
    const QString article = shape.name == QStringLiteral("ordinary") ? QStringLiteral("an") : QStringLiteral("a");
    return article + QLatin1Char(' ') + shape.name + QStringLiteral(" shot has its comment beside it, in a good column");
}

QString exportSentence(const Shape &shape)
{
    return QStringLiteral("the ") + shape.name + QStringLiteral(" shot's export holds its comment on that side only");
}

void checkPlacement(const Shape &shape, const Measures &m, const QRectF &text, int lines, double step)
{
    const auto detail = [&] { return placementDetail(m, text, lines); };
    if (shape.above) {
        // Across it: in a few lines, or, where a small screen shows the shot too narrow for that,
        // in lines as wide as the shot less the export's margin (never a narrow column).
        const bool across = lines <= 3 || text.width() >= 0.9 * (m.shot.width() - 16);
        check(placementSentence(shape),
              centred(m) && m.box.bottom() <= m.shot.top() + 1 && m.area.contains(m.box) && across
                  && text.bottom() <= m.shot.top() + 1 && m.area.contains(text),
              detail);
        return;
    }
    check(placementSentence(shape),
          m.box.left() >= m.shot.right() && m.box.width() >= 340 * step - 1 && m.area.contains(m.box)
              && m.area.contains(text) && std::abs(text.top() - m.shot.top()) < 2,
          detail);
}

// Renders the canvas's export and checks its size against the shot's in pixels (not where the
// shape's room is missing); writes the export's picture.
void checkExport(const Shape &shape, CanvasController *c)
{
    c->endEditing();
    const double scale = c->exportScale();
    const QSizeF shot = c->markup.shotRect().size() * scale;
    c->endEditing();
    const bool half = ExportScene::halfSizePreferred();
    const QImage picture = c->exportScene().render(half, std::nullopt, 16);
    if (picture.isNull()) {
        check(QStringLiteral("the ") + shape.name + QStringLiteral(" shot exports"), false);
        check(exportSentence(shape), false, [] { return QStringLiteral("no picture came out of the export"); });
        return;
    }
    const int w = picture.width(), h = picture.height();
    if (shape.room.missing())
        notChecked(exportSentence(shape), shape.room);
    else
        check(exportSentence(shape), exportHoldsComment(shape.above, QSize(w, h), shot), [&] {
            return QStringLiteral("export %1 x %2, shot %3 x %4")
                .arg(w)
                .arg(h)
                .arg(QString::number(shot.width(), 'f', 1), QString::number(shot.height(), 'f', 1));
        });
    writePicture(ClipboardPicture::pngData(picture, ExportScene::clipboardScale(scale, half)),
                 QStringLiteral("15-shape-") + shape.name + QStringLiteral("-export"));
}
} // namespace

bool exportHoldsComment(bool above, QSize exported, QSizeF shot)
{
    // A comment above the shot adds its height, and across only the export's margin (16 px) on
    // the left, where its lines start at the shot's edge, as they end inside the other one. A
    // comment beside it adds a column and no height.
    if (above)
        return exported.width() >= shot.width() + 15 && exported.width() <= shot.width() + 18
               && exported.height() > shot.height() + 20;
    return exported.width() > shot.width() + 100 && std::abs(exported.height() - shot.height()) <= 2;
}

const QString shapeComment = QStringLiteral(
    "a screenshot this wide should have text above, not on the right... ensure ratios and positions are reviewed "
    "fixed and improved");

QList<Shape> shapesFor(QSize screen)
{
    const double W = screen.width(), H = screen.height();
    const int wideWidth = nearest(W * 0.747);
    const int ordinaryWidth = nearest(W * 0.5);
    const int tallHeight = nearest(H * 0.8);
    return {
        {QStringLiteral("wide"), QRect(nearest(W * 0.088), nearest(H * 0.57), wideWidth, nearest(wideWidth / 8.8)), 0, true, {}},
        {QStringLiteral("ordinary"), QRect(nearest(W * 0.3), nearest(H * 0.2), ordinaryWidth, nearest(ordinaryWidth / 1.6)), 2, false, {}},
        {QStringLiteral("tall"), QRect(nearest(W * 0.6), nearest(H * 0.1), nearest(tallHeight / 3.0), tallHeight), 2, false, {}},
    };
}

QList<Shape> shapesWithRoom(QSize screen, const QString &font)
{
    const QSizeF area = CanvasRoom::area(screen);
    QList<Shape> shapes = shapesFor(screen);
    for (Shape &shape : shapes) {
        const double k = Item::sizeScales[std::size_t(std::clamp(shape.size, 0, 3))];
        const double ratio = double(shape.area.width()) / std::max(shape.area.height(), 1);
        if (shape.above) {
            // Shown at least as wide as the narrowest comment and the export's margin: by the
            // margins beside it and by the height a short area gives it.
            const double least = NoteLayout::narrowestColumn * k + NoteLayout::clearOfEdge;
            const double kept = CanvasRoom::keptForAbove(area.width(), k);
            const double lowest = least / ratio <= NoteLayout::shortRoom ? least / ratio + kept + 60 : least / ratio + 360;
            shape.room = Room{QStringLiteral("the %1 shot shown as wide as its narrowest comment (%2 pt) and the "
                                             "export's margin, with the margins beside it")
                                  .arg(shape.name, Detail::text(NoteLayout::narrowestColumn * k)),
                              QSizeF(least + CanvasRoom::aboveWidth(), lowest), area};
            continue;
        }
        // Beside a comment column at its own width, and shown at least as tall as its comment
        // there (at its tallest, in a column of the narrowest width).
        const double column = CanvasRoom::besideWidth(k);
        const double comment = std::ceil(CanvasRoom::textHeight(shapeComment, font, k, NoteLayout::narrowestColumn * k));
        const double lowest = comment <= NoteLayout::shortRoom ? comment + NoteLayout::leastRoomBeside + 60 : comment + 360;
        shape.room = Room{QStringLiteral("the %1 shot shown as tall as its comment (%2 pt) beside a comment column of %3 pt")
                              .arg(shape.name, Detail::text(comment), Detail::text(NoteLayout::narrowestColumn * k)),
                          QSizeF(std::ceil(comment * ratio) + column, lowest), area};
        if (shape.room.missing())
            continue;
        const double width = std::clamp(double(shape.area.width()), std::ceil(comment * ratio), area.width() - column);
        if (width != shape.area.width())
            shape.area.setSize(QSize(int(std::floor(width)), int(std::floor(width / ratio))));
    }
    return shapes;
}

void wideShotChecks(const Handover &handover, const QString &comment)
{
    CanvasController *c = canvasOf(handover.session);
    QWidget *host = canvasHost(c);
    if (!c || !host) {
        stageFailed(QStringLiteral("canvas for the wide shot"));
        return;
    }
    const Measures m = measure(c);
    const double k = Item::sizeScales[std::size_t(std::clamp(c->size, 0, 3))];
    // The box starts at the shot's left edge, or as near it as the window's right edge lets a
    // box wider than the room from there (a small screen shows the shot narrower than its box).
    const double edge = m.area.right() - CanvasRoom::inset(m.area.width(), k);
    const double left = std::min(m.shot.left(), edge - m.box.width());
    check(QStringLiteral("a wide shot is centred with its comment's box above it, inside the window"),
          centred(m) && m.box.bottom() <= m.shot.top() && m.area.contains(m.box) && std::abs(m.box.left() - left) < 20,
          [&] {
              return QStringLiteral("shot ") + Detail::text(m.shot) + QStringLiteral(" box ") + Detail::text(m.box)
                     + QStringLiteral(" area ") + Detail::text(m.area);
          });

    // The comment typed twice, or once where the canvas has no room above its toolbar for it
    // twice: as narrow as a comment above a shot is made, it is at its tallest.
    const double narrowest = std::min(m.area.width() - 2 * CanvasRoom::inset(m.area.width(), k),
                                      NoteLayout::narrowestColumn * k);
    const QSizeF room(m.area.width(), std::min(m.area.bottom(), double(c->toolbar->geometry().top())) - m.area.top());
    const QString twice = comment + QLatin1Char(' ') + comment;
    const auto tallest = [&](const QString &text) {
        return Room{QStringLiteral("the comment above the wide shot, %1 pt wide").arg(Detail::text(narrowest)),
                    QSizeF(0, CanvasRoom::textHeight(text, c->font, k, narrowest)), room};
    };
    const QString typed = tallest(twice).missing() ? comment : twice;
    const QString grows = QStringLiteral("its lines grow upwards, clear of the shot, and stay in view");
    const std::optional<QUuid> id = edited(c);
    if (tallest(typed).missing()) {
        notChecked(grows, tallest(typed));
    } else {
        type(c, typed);
        // Where the room above the shot is less than the lines take, the canvas scrolls to keep
        // them in view and the shot moves down with the document: the text and the shot are
        // measured at the same moment.
        const QRectF text = textOf(c, id);
        const QRectF shotNow = c->toHost(c->markup.shotRect());
        check(grows, text.height() > 50 * k && text.bottom() <= shotNow.top() + 1 && m.area.contains(text), [&] {
            return QStringLiteral("text ") + Detail::text(text) + QStringLiteral(" shot ") + Detail::text(shotNow);
        });
    }
    writePicture(host, QStringLiteral("14-note-above"));

    closeCanvas(handover.session);
    Chain::next(wideStep, handover);
}

void shapeStage(const Handover &handover)
{
    const QList<Shape> shapes = shapesWithRoom(handover.screen, commentFont());
    setStyleSize(shapes.first().size);
    Handover on = handover;
    on.shape = 0;
    on.session = openCanvas(stagedScreen(handover.screen, handover.picture), handover.picture, shapes.first().area);
    Chain::next(shapeStep, on);
}

void shapeChecks(const Handover &handover)
{
    const QList<Shape> shapes = shapesWithRoom(handover.screen, commentFont());
    const Shape &shape = shapes.at(std::clamp(handover.shape, 0, int(shapes.size()) - 1));
    CanvasController *c = canvasOf(handover.session);
    QWidget *host = canvasHost(c);
    if (!c || !host) {
        stageFailed(QStringLiteral("canvas for the ") + shape.name + QStringLiteral(" shot"));
        return;
    }
    const Measures m = measure(c);
    const double step = Item::sizeScales[std::size_t(std::clamp(c->size, 0, 3))];
    const std::optional<QUuid> id = edited(c);
    if (id)
        type(c, shapeComment);
    const QRectF text = textOf(c, id);
    // A comment above a shot has its place whatever the room (its lines as wide as the shot
    // shows); one beside it needs the column's room.
    if (!shape.above && shape.room.missing())
        notChecked(placementSentence(shape), shape.room);
    else
        checkPlacement(shape, m, text, linesOf(c, id, text), step);
    writePicture(host, QStringLiteral("15-shape-") + shape.name);

    checkExport(shape, c);
    closeCanvas(handover.session);

    Handover on = handover;
    const int following = handover.shape + 1;
    if (following < shapes.size()) {
        setStyleSize(shapes.at(following).size);
        on.session = openCanvas(stagedScreen(handover.screen, handover.picture), handover.picture,
                                shapes.at(following).area);
    } else {
        setStyleSize(2);
        setHistoryPaused(false);
    }
    Chain::next(checksStep, on);
}

} // namespace Autopilot
