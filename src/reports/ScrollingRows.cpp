#include "ScrollingRows.h"

#include <QApplication>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

ScrollingRows::ScrollingRows(int width, QWidget *parent) : QScrollArea(parent), m_width(width)
{
    setObjectName(QStringLiteral("scrollingRows"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("rowsContent"));
    m_rows = new QVBoxLayout(content);
    setWidget(content);
    // The keyboard moves between the rows and the window's other controls (the buttons below
    // the rows): whichever way it comes in, the control it lands on is scrolled into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *before, QWidget *now) { follow(before, now); });
}

void ScrollingRows::follow(QWidget *before, QWidget *focused)
{
    if (!focused || !widget() || !widget()->isAncestorOf(focused))
        return;
    // Only a move within the window: the control that has the keys as the window opens (or
    // comes back to the front) leaves the rows where they are, at the top on opening, where the
    // window's first words are.
    if (!before || before->window() != focused->window())
        return;
    // The whole control with its focus ring, not only its text cursor (which is all that
    // ensureWidgetVisible keeps in view of a text field).
    const QRect r(focused->mapTo(widget(), QPoint(0, 0)), focused->size());
    ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 4, r.height() / 2 + 4);
}

QSize ScrollingRows::sizeHint() const
{
    // Every row at the natural width, at its whole height (the base class caps it at a few
    // lines of text).
    const int frame = 2 * frameWidth();
    const int height = m_rows->hasHeightForWidth() ? m_rows->totalHeightForWidth(m_width) : m_rows->totalSizeHint().height();
    return QSize(std::max(m_width, m_rows->totalMinimumSize().width()) + frame, height + frame);
}

QSize ScrollingRows::minimumSizeHint() const
{
    // As narrow as the rows go; a few lines high, the rest scrolls.
    const int frame = 2 * frameWidth();
    return QSize(m_rows->totalMinimumSize().width() + verticalScrollBar()->sizeHint().width() + frame,
                 3 * fontMetrics().height() + frame);
}
