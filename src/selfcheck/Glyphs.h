#pragma once
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

class CanvasController;
class QQuickItem;
class QWidget;

// Whether texts are drawn in letters: a character that no font of the system has (with every font
// the toolkit falls back to) is drawn as the empty box of a missing glyph, and a system without
// fonts draws every text that way.
namespace Autopilot::Glyphs {

// The characters of text that font draws without a glyph of their own, each once, in order;
// blanks and line breaks count as drawn.
QString missing(const QString &text, const QFont &font);

// One text a canvas shows, with the font it is drawn in and where it is.
struct Shown
{
    QString where;
    QString text;
    QFont font;
};
// The texts of a canvas now: its comments, and the labels and buttons of its window (the hint
// line, the toolbar, the command sidebar) that are shown.
QList<Shown> canvasTexts(const CanvasController *canvas, const QWidget *host);
// The texts of the visible items of a Qt Quick scene under root, with their fonts.
QList<Shown> sceneTexts(const QQuickItem *root);
// The texts of shown whose characters are not all drawn in letters, each as where, the start of
// the text and the characters drawn as boxes (the first four).
QStringList boxed(const QList<Shown> &shown);

} // namespace Autopilot::Glyphs
