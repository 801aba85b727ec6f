#pragma once
#include "capture/SessionCanvas.h"

#include "../capture/SessionFixture.h"

#include <QThread>

#include <atomic>

// A canvas of some pages that renders a fixed picture (noting the thread that draws it and how
// often it is drawn) and keeps what the session gave it.
class PagesCanvas : public FakeCanvas
{
public:
    explicit PagesCanvas(QStringList *steps) : FakeCanvas(steps), m_steps(steps) {}
    int pageCount() const override { return pages; }
    PageExport exportCurrentPage(bool halfSize) override
    {
        *m_steps << QStringLiteral("render half=%1").arg(halfSize);
        PageExport taken;
        taken.halfSize = halfSize;
        taken.markup = markup;
        taken.render = [this, page = rendered] {
            drawnOn = QThread::currentThread();
            ++drawn;
            return page;
        };
        return taken;
    }
    bool markPageDone(const QUuid &page) override
    {
        *m_steps << QStringLiteral("markDone ") + (page.isNull() ? QStringLiteral("current") : page.toString());
        return pages >= 2;
    }
    QList<SessionPage> pagesForSaving() const override { return saved; }
    void setPageHistory(int index, const std::optional<QString> &id, const std::optional<QDateTime> &) override
    {
        if (index >= 0 && index < saved.size())
            saved[index].historyId = id;
    }
    void flashCopyRow(const QString &text) override { *m_steps << QStringLiteral("flash ") + text; }

    RenderedPage rendered;
    Markup markup; // what the page holds (a second key on it unchanged joins the drawing)
    QList<SessionPage> saved;
    std::atomic<QThread *> drawnOn = nullptr;
    std::atomic<int> drawn = 0;

private:
    QStringList *m_steps;
};
