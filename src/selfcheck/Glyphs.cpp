/*
 * Finds characters that are drawn as the empty box of a missing glyph in the texts a canvas, its
 * window or a Qt Quick scene shows. canvasTexts and sceneTexts collect each text with its font.
 * boxed passes each one to missing, which splits the text into graphemes and lays each out alone
 * through drawn.
 */
#include "Glyphs.h"

#include "Detail.h"

#include "canvas/CanvasController.h"
#include "canvas/TextItemView.h"

#include <QAbstractButton>
#include <QGlyphRun>
#include <QLabel>
#include <QQuickItem>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

namespace Autopilot::Glyphs {
namespace {
// Whether one character (a whole grapheme) comes out in glyphs of a font that has them.
bool drawn(const QString &grapheme, const QFont &font)
{
    // A single grapheme needs only one unwrapped line; its glyph runs are read after layout.
    QTextLayout layout(grapheme, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return false;
    for (const QGlyphRun &run : runs) {
        // Without a font file the toolkit draws boxes from a stand-in that maps no character
        // (it has no character map); a font file draws its glyph 0 for a character it lacks.
        const QRawFont font = run.rawFont();
        // A run without a valid font or a character map, or any glyph index of 0, marks the whole
        // grapheme as not drawn.
        if (!font.isValid() || font.fontTable("cmap").isEmpty())
            return false;
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                return false;
    }
    return true;
}
} // namespace

QString missing(const QString &text, const QFont &font)
{
    QString out;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype start = 0; start < text.size();) {
        // toNextBoundary gives -1 at the end or on failure; any end not past start takes the rest
        // of the text, so the loop always ends.
        qsizetype end = graphemes.toNextBoundary();
        if (end <= start)
            end = text.size();
        const QString grapheme = text.mid(start, end - start);
        start = end;
        // Blank graphemes and ones already reported are skipped, so each missing character appears
        // once, in the order it was first seen.
        if (grapheme.trimmed().isEmpty() || out.contains(grapheme))
            continue;
        if (!drawn(grapheme, font))
            out += grapheme;
    }
    return out;
}

QList<Shown> canvasTexts(const CanvasController *canvas, const QWidget *host)
{
    QList<Shown> shown;
    if (canvas) {
        for (const TextItemView *view : canvas->texts)
            if (view && !view->toPlainText().trimmed().isEmpty())
                shown.append({QStringLiteral("comment"), view->toPlainText(), view->document()->defaultFont()});
    }
    if (host) {
        for (const QLabel *label : host->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().trimmed().isEmpty() && label->textFormat() != Qt::RichText)
                shown.append({QStringLiteral("label"), label->text(), label->font()});
        for (const QAbstractButton *button : host->findChildren<QAbstractButton *>())
            if (button->isVisible() && !button->text().trimmed().isEmpty())
                shown.append({QStringLiteral("button"), button->text(), button->font()});
    }
    return shown;
}

QList<Shown> sceneTexts(const QQuickItem *root)
{
    QList<Shown> shown;
    if (!root)
        return shown;
    for (const QQuickItem *item : root->childItems()) {
        // A hidden item is skipped together with its whole subtree, since the recursion below runs
        // only for visible items.
        if (!item->isVisible())
            continue;
        const QVariant text = item->property("text");
        const QVariant font = item->property("font");
        // Only items whose text property is a string and whose font property is a font are
        // collected.
        if (text.userType() == QMetaType::QString && font.userType() == QMetaType::QFont
            && !text.toString().trimmed().isEmpty())
            shown.append({QStringLiteral("text"), text.toString(), font.value<QFont>()});
        shown += sceneTexts(item);
    }
    return shown;
}

QStringList boxed(const QList<Shown> &shown)
{
    QStringList out;
    for (const Shown &one : shown) {
        const QString boxes = missing(one.text, one.font);
        // Entries stop at four, but missing still runs on every text; each entry shows at most the
        // first 40 characters.
        if (!boxes.isEmpty() && out.size() < 4)
            out.append(one.where + QLatin1Char(' ') + Detail::quoted(one.text.left(40)) + QStringLiteral(": ")
                       + Detail::quoted(boxes));
    }
    return out;
}

} // namespace Autopilot::Glyphs
