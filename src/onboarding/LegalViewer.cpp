#include "LegalViewer.h"

#include "Legal.h"
#include "platform/UrlOpener.h"
#include "platform/WindowFit.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QShortcut>
#include <QWindow>

LegalViewer &LegalViewer::shared()
{
    static QPointer<LegalViewer> viewer;
    if (!viewer)
        viewer = new LegalViewer;
    return *viewer;
}

LegalViewer::LegalViewer()
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setReadOnly(true);
    setOpenLinks(false);
    setWindowTitle(QStringLiteral("Quillet™ Legal"));
    resize(wantedSize);
    document()->setDocumentMargin(24);
    connect(this, &QTextBrowser::anchorClicked, this, &LegalViewer::follow);
    // Escape and Ctrl+W close it, as they close the welcome and settings windows.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
}

bool LegalViewer::showDocument(const QString &path)
{
    const QString file = Legal::textFile(path);
    QFile in(file);
    if (file.isEmpty() || !in.open(QIODevice::ReadOnly))
        return false;
    setMarkdown(QString::fromUtf8(in.readAll()));
    m_path = path;
    for (const Legal::Document &d : Legal::documents())
        if (d.path == path)
            setWindowTitle(d.title + QStringLiteral(" — Quillet™"));
    if (!isVisible())
        place();
    show();
    raise();
    activateWindow();
    return true;
}

void LegalViewer::place()
{
    // Over the window of ours it is opened from (the settings or the welcome window), else in
    // the free part of the screen the user works on. At its size where the screen has room for
    // it, title bar and borders included; smaller where it has not (the text scrolls).
    QWindow *from = QGuiApplication::focusWindow();
    if (from && (from == windowHandle() || from->type() == Qt::Popup))
        from = nullptr;
    WindowFit::place(this, size().expandedTo(wantedSize), leastSize, from);
}

void LegalViewer::follow(const QUrl &url)
{
    if (url.isRelative() && url.path().startsWith(QLatin1Char('/'))) {
        Legal::open(url.path());
        return;
    }
    UrlOpener::open(url);
}
