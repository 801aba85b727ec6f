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

// Renders the canvas's export and checks its size against the shot's in pixels (not when
// `unchecked` says why it cannot be); writes the export's picture.
void checkExport(const Shape &shape, CanvasController *c, const QString &unchecked)
{
    c->endEditing();
    const double scale = c->exportScale();
    const QSizeF shot = c->markup.shotRect().size() * scale;
    c->endEditing();
    const bool half = ExportScene::halfSizePreferred();
    const QImage picture = c->exportScene().render(half, std::nullopt, 16);
    if (picture.isNull()) {
        check(QStringLiteral("the ") + shape.name + QStringLiteral(" shot exports"), false);
        notChecked(exportSentence(shape), QStringLiteral("no picture came out of the export"));
        return;
    }
    const int w = picture.width(), h = picture.height();
    const bool ok = exportHoldsComment(shape.above, QSize(w, h), shot);
    // A comment above a shot the canvas shows narrower than the narrowest comment sticks out
    // beside it, in the export too.
    const double k = Item::sizeScales[std::size_t(std::clamp(c->size, 0, 3))];
    const double shown = c->toHost(c->markup.shotRect()).width();
    if (shape.above && unchecked.isEmpty() && shown < NoteLayout::narrowestColumn * k + 16) {
        notChecked(exportSentence(shape), QStringLiteral("not checked: the canvas shows the shot ") + Detail::text(shown)
                                              + QStringLiteral(" pt wide, less than the narrowest comment above it, ")
                                              + Detail::text(NoteLayout::narrowestColumn * k) + QStringLiteral(" pt"));
    } else if (unchecked.isEmpty())
        check(exportSentence(shape), ok, [&] {
            return QStringLiteral("export %1 x %2, shot %3 x %4")
                .arg(w)
                .arg(h)
                .arg(QString::number(shot.width(), 'f', 1), QString::number(shot.height(), 'f', 1));
        });
    else
        notChecked(exportSentence(shape), unchecked);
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
        {QStringLiteral("wide"), QRect(nearest(W * 0.088), nearest(H * 0.57), wideWidth, nearest(wideWidth / 8.8)), 0, true},
        {QStringLiteral("ordinary"), QRect(nearest(W * 0.3), nearest(H * 0.2), ordinaryWidth, nearest(ordinaryWidth / 1.6)), 2, false},
        {QStringLiteral("tall"), QRect(nearest(W * 0.6), nearest(H * 0.1), nearest(tallHeight / 3.0), tallHeight), 2, false},
    };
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
    // The comment goes above the shot where the canvas shows the shot low enough for it: the
    // inset of the window, a line and its gap (as the note layout asks for them).
    const double k = Item::sizeScales[std::size_t(std::clamp(c->size, 0, 3))];
    const double above = std::min(0.04 * m.area.width(), 32 * k) + 80 * k;
    if (m.shot.top() - m.area.top() < above) {
        const QString why = QStringLiteral("not checked: the canvas area ") + Detail::text(m.area.size())
                            + QStringLiteral(" pt shows the wide shot ") + Detail::text(m.shot.top() - m.area.top())
                            + QStringLiteral(" pt from its top, less than the ") + Detail::text(above)
                            + QStringLiteral(" pt a comment above it needs");
        notChecked(QStringLiteral("a wide shot is centred with its comment's box above it, inside the window"), why);
        notChecked(QStringLiteral("its lines grow upwards, clear of the shot, and stay in view"), why);
        closeCanvas(handover.session);
        Chain::next(wideStep, handover);
        return;
    }
    // The box starts at the shot's left edge, or as near it as the window's right edge lets a
    // box wider than the room from there (a small screen shows the shot narrower than its box).
    const double edge = m.area.right() - std::min(0.04 * m.area.width(), 32 * k);
    const double left = std::min(m.shot.left(), edge - m.box.width());
    check(QStringLiteral("a wide shot is centred with its comment's box above it, inside the window"),
          centred(m) && m.box.bottom() <= m.shot.top() && m.area.contains(m.box) && std::abs(m.box.left() - left) < 20,
          [&] {
              return QStringLiteral("shot ") + Detail::text(m.shot) + QStringLiteral(" box ") + Detail::text(m.box)
                     + QStringLiteral(" area ") + Detail::text(m.area);
          });

    const std::optional<QUuid> id = edited(c);
    type(c, comment + QLatin1Char(' ') + comment);
    // Where the room above the shot is less than the lines take, the canvas scrolls to keep them
    // in view and the shot moves down with the document: the text and the shot are measured at
    // the same moment.
    const QRectF text = textOf(c, id);
    const QRectF shotNow = c->toHost(c->markup.shotRect());
    check(QStringLiteral("its lines grow upwards, clear of the shot, and stay in view"),
          text.height() > 50 && text.bottom() <= shotNow.top() + 1 && m.area.contains(text),
          [&] { return QStringLiteral("text ") + Detail::text(text) + QStringLiteral(" shot ") + Detail::text(shotNow); });
    writePicture(host, QStringLiteral("14-note-above"));

    closeCanvas(handover.session);
    Chain::next(wideStep, handover);
}

void shapeStage(const Handover &handover)
{
    const QList<Shape> shapes = shapesFor(handover.screen);
    setStyleSize(shapes.first().size);
    Handover on = handover;
    on.shape = 0;
    on.session = openCanvas(stagedScreen(handover.screen, handover.picture), handover.picture, shapes.first().area);
    Chain::next(shapeStep, on);
}

void shapeChecks(const Handover &handover)
{
    const QList<Shape> shapes = shapesFor(handover.screen);
    const Shape &shape = shapes.at(std::clamp(handover.shape, 0, int(shapes.size()) - 1));
    CanvasController *c = canvasOf(handover.session);
    QWidget *host = canvasHost(c);
    if (!c || !host) {
        stageFailed(QStringLiteral("canvas for the ") + shape.name + QStringLiteral(" shot"));
        return;
    }
    const Measures m = measure(c);
    const double step = Item::sizeScales[std::size_t(std::clamp(c->size, 0, 3))];
    // A shot meant to get its comment beside it, on a screen too small for that column.
    const QString unchecked = shape.above ? QString()
                                          : CanvasRoom::besideUnchecked(handover.screen, QSizeF(shape.area.size()));
    const std::optional<QUuid> id = edited(c);
    if (id)
        type(c, shapeComment);
    const QRectF text = textOf(c, id);
    if (unchecked.isEmpty())
        checkPlacement(shape, m, text, linesOf(c, id, text), step);
    else
        notChecked(placementSentence(shape), unchecked);
    writePicture(host, QStringLiteral("15-shape-") + shape.name);

    checkExport(shape, c, unchecked);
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
