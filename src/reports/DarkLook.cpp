/*
 * Gives a widget window a fixed dark look whatever the desktop's own style is. apply puts one
 * shared Fusion style, wrapped in MenuFitStyle, on the window and on each child it has at that
 * moment. It then sets a palette of fixed colours and a style sheet for buttons, text fields,
 * labels and scroll bars. makeSecondary sets the "secondary" property that the sheet's QLabel rule
 * matches to dim a label.
 */
#include "DarkLook.h"

#include "platform/MenuFitStyle.h"

#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace DarkLook {
namespace {
// The colours of the welcome and settings windows.
const QColor background(0x1F, 0x1F, 0x23);
// card fills buttons, tooltips and alternate rows, while field fills the base of text entries.
const QColor card(0x2E, 0x2E, 0x33);
const QColor field(0x27, 0x27, 0x2C);
const QColor primary(0xF5, 0xF5, 0xF7);
// Used for placeholder text and for the disabled text roles set further down.
const QColor tertiary(0x8E, 0x8E, 0x96);
// The selection highlight; the style sheet repeats it as #0A84FF for the default button and text
// selection.
const QColor accent(0x0A, 0x84, 0xFF);

// Fusion, under which the menus these windows open (a text field's) stay in the free part of
// the screen, one column.
QStyle *fusion()
{
    // Built on the first call and then returned to every window. When the platform has no Fusion
    // style it stays null, and apply leaves each widget's style as it was.
    static QStyle *style = [] {
        QStyle *base = QStyleFactory::create(QStringLiteral("Fusion"));
        return base ? static_cast<QStyle *>(new MenuFitStyle(base)) : nullptr;
    }();
    return style;
}
} // namespace

void apply(QWidget *window)
{
    // One style for every desktop, so that the colours below mean the same everywhere.
    if (QStyle *style = fusion()) {
        window->setStyle(style);
        // A widget's setStyle does not reach its children, so each existing child is set by hand.
        // Widgets added after apply keep their own style.
        for (QWidget *child : window->findChildren<QWidget *>())
            child->setStyle(style);
    }
    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, primary);
    p.setColor(QPalette::Base, field);
    p.setColor(QPalette::AlternateBase, card);
    p.setColor(QPalette::Text, primary);
    p.setColor(QPalette::PlaceholderText, tertiary);
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, primary);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, primary);
    p.setColor(QPalette::ToolTipBase, card);
    p.setColor(QPalette::ToolTipText, primary);
    p.setColor(QPalette::Light, QColor(0x48, 0x48, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x3C, 0x3C, 0x42));
    p.setColor(QPalette::Mid, QColor(0x34, 0x34, 0x3A));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1B));
    p.setColor(QPalette::Shadow, Qt::black);
    // setColor without a colour group sets every group, so this later loop changes only the
    // Disabled group, and only for these three text roles.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, tertiary);
    window->setPalette(p);
    // Makes the window paint the palette's Window colour behind its children.
    window->setAutoFillBackground(true);
    // The sheet repeats palette values by hex (#F5F5F7 primary, #27272C field, #8E8E96 tertiary),
    // so a colour changed above must also be changed here.
    window->setStyleSheet(QStringLiteral(
        "QPushButton { background: rgba(255,255,255,20); color: #F5F5F7; border: 1px solid rgba(255,255,255,46);"
        "  border-radius: 13px; padding: 5px 16px; min-height: 16px; font-weight: 600; }"
        "QPushButton:hover { background: rgba(255,255,255,31); }"
        "QPushButton:pressed { background: rgba(255,255,255,41); }"
        "QPushButton:default { background: #0A84FF; color: white; border: 1px solid #0A84FF; }"
        "QPushButton:default:pressed { background: #0868CC; }"
        "QPushButton:disabled { color: #8E8E96; }"
        "QPushButton:focus { border: 2px solid #64B0FF; }"
        "QPlainTextEdit, QLineEdit { background: #27272C; color: #F5F5F7; border: 1px solid rgba(255,255,255,36);"
        "  border-radius: 8px; padding: 4px; selection-background-color: #0A84FF; }"
        "QPlainTextEdit:focus, QLineEdit:focus { border: 2px solid #64B0FF; }"
        "QCheckBox { color: #F5F5F7; spacing: 8px; }"
        "QLabel { color: #F5F5F7; }"
        "QLabel[secondary=\"true\"] { color: #B0B0B8; }"
        // Scroll bars of the dark windows: a light handle on a clear track, no arrows.
        "QScrollArea, QScrollArea > QWidget > QWidget#rowsContent { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0 2px 2px 2px; }"
        "QScrollBar::handle { background: rgba(255,255,255,72); border-radius: 4px; }"
        "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: rgba(255,255,255,110); }"
        "QScrollBar::handle:vertical { min-height: 24px; }"
        "QScrollBar::handle:horizontal { min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
}

void makeSecondary(QWidget *widget)
{
    // Matched only by the QLabel[secondary="true"] rule in apply's sheet, so on any other widget
    // type this changes nothing.
    widget->setProperty("secondary", true);
}

} // namespace DarkLook
