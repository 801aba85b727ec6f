#include "SettingsQml.h"

#include "MascotShapes.h"
#include "SettingsModel.h"
#include "SettingsSection.h"
#include "SymbolImages.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickStyle>
#include <QQuickWindow>

#include <algorithm>

static void initSettingsResources()
{
    Q_INIT_RESOURCE(settings);
    Q_INIT_RESOURCE(MeltIcons);
    Q_INIT_RESOURCE(WelcomeQuill);
}

namespace SettingsQml {
namespace {
QQmlEngine *shared = nullptr;
QList<QQmlComponent *> ahead;

// The mascot's melt pictures, "image://quill/<stage>", already in the premultiplied pixels the
// windows draw: a plain file's picture would be converted on the main thread as a window loads.
class QuillPictures : public QQuickImageProvider
{
public:
    QuillPictures() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString &id, QSize *size, const QSize &) override
    {
        bool number = false;
        const int stage = id.toInt(&number);
        const QImage picture = number ? MascotShapes::picture(stage) : QImage();
        if (size)
            *size = picture.size();
        return picture;
    }
};
}

void prepare()
{
    if (shared)
        return;
    initSettingsResources();
    // Our Qt Quick windows are small and mostly still: the software scene graph draws them on
    // the main thread in a few milliseconds, through the window's backing store. The OpenGL one
    // made a context on the main thread first (over a second with a software OpenGL), rendered
    // the first frame on a thread of its own while the main thread waited for it, and waited for
    // that thread again when a window was destroyed: a start, a first Settings and a quit each
    // held the capture shortcuts up for seconds. QT_QUICK_BACKEND still picks another one.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    qmlRegisterUncreatableMetaObject(SettingsSections::staticMetaObject, "Quillet.Settings", 1, 0,
                                     "Section", QStringLiteral("sections are values"));
    qmlRegisterUncreatableType<SettingsModel>("Quillet.Settings", 1, 0, "SettingsModel",
                                              QStringLiteral("the window makes its model"));
    shared = new QQmlEngine(qApp);
    shared->addImportPath(QStringLiteral("qrc:/qt/qml"));
    shared->addImageProvider(QStringLiteral("symbol"), new SymbolImages);
    shared->addImageProvider(QStringLiteral("quill"), new QuillPictures);
}

QQmlEngine *engine()
{
    prepare();
    return shared;
}

void compileAhead(const QList<QUrl> &views)
{
    for (const QUrl &url : views) {
        if (std::any_of(ahead.cbegin(), ahead.cend(), [&](const QQmlComponent *c) { return c->url() == url; }))
            continue;
        // The engine keeps what a component it holds compiled: a later component of the same
        // address (the window's own) finds it ready.
        ahead << new QQmlComponent(engine(), url, QQmlComponent::Asynchronous, engine());
    }
}

bool compiledAhead()
{
    return std::none_of(ahead.cbegin(), ahead.cend(), [](const QQmlComponent *c) { return c->isLoading(); });
}

} // namespace SettingsQml
