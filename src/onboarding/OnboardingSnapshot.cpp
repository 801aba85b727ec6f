#include "OnboardingWindowController.h"

#include "app/PngWriter.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQuickView>

// A picture of the welcome window, drawn from its own rendering (never from the screen), with a
// 40 pt grey margin around it and the header's rise above it.
QByteArray OnboardingWindowController::pngSnapshot()
{
    refresh();
    fitHeight(false);
    if (!m_window)
        return {};
    const QImage content = m_window->grabWindow();
    if (content.isNull())
        return {};
    const QSize size = m_window->size();
    const int margin = 40;
    QImage picture(size.width() + 2 * margin, size.height() + headerRise + 2 * margin,
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor::fromRgbF(0.07f, 0.07f, 0.07f));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(margin, margin + headerRise, size.width(), size.height());
    QPainterPath card;
    card.addRoundedRect(area, 16, 16);
    painter.fillPath(card, QColor(0x1F, 0x1F, 0x23));
    painter.setClipPath(card);
    painter.drawImage(area, content);
    painter.end();
    return PngWriter::encode(picture);
}
