/*
 * Wraps MenuFitStyle so that the keys part of a menu row, the text after the tab, is written in
 * the application's own spelling. Both overrides hand every other element straight to the base
 * style. Menu item rows are first rewritten by respelled, then measured and drawn on a copy of the
 * option. sizeFromContents widens the row by the change in text width, so the row stays as wide as
 * the text it will draw.
 */
#include "MenuKeyStyle.h"

#include "app/MenuKeyEquivalents.h"

#include <QKeySequence>
#include <QStyleOptionMenuItem>

MenuKeyStyle::MenuKeyStyle() = default;

QString MenuKeyStyle::respelled(const QString &text)
{
    // For example, in "Copy\tCtrl+C" everything up to and including the tab is kept, and only
    // "Ctrl+C" is rewritten.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0)
        return text;
    // Keys the toolkit cannot read back ("Super+Space" of a capture shortcut shown beside its
    // item) are in our spelling already.
    const QKeySequence keys = QKeySequence::fromString(text.mid(tab + 1), QKeySequence::NativeText);
    // A string that does not parse gives an empty sequence or Key_unknown, and the row is returned
    // unchanged.
    if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown)
        return text;
    return text.left(tab + 1) + MenuKeyEquivalents::shownText(keys);
}

QSize MenuKeyStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                     const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (type != CT_MenuItem || !item || !item->text.contains(QLatin1Char('\t')))
        return MenuFitStyle::sizeFromContents(type, option, size, widget);
    QStyleOptionMenuItem copy(*item);
    copy.text = respelled(item->text);
    // The contents size was measured on Qt's spelling: give it the width of ours.
    const QFontMetrics fm(copy.font);
    // This can be negative when our spelling is shorter, and then the row narrows.
    const int grown = fm.horizontalAdvance(copy.text) - fm.horizontalAdvance(item->text);
    return MenuFitStyle::sizeFromContents(type, &copy, QSize(size.width() + grown, size.height()), widget);
}

void MenuKeyStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (element != CE_MenuItem || !item || !item->text.contains(QLatin1Char('\t'))) {
        MenuFitStyle::drawControl(element, option, painter, widget);
        return;
    }
    QStyleOptionMenuItem copy(*item);
    // The same rewrite as in sizeFromContents, so the text drawn matches the width measured.
    copy.text = respelled(item->text);
    MenuFitStyle::drawControl(element, &copy, painter, widget);
}
