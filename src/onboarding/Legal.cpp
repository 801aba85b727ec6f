/*
 * Keeps the list of legal documents and turns a document's site-style page path into a Markdown
 * file in the bundled resources. It opens that file in the shared viewer, or logs the page when no
 * file matches. It also hands the list to views as plain maps.
 */
#include "Legal.h"

#include "LegalViewer.h"
#include "app/ActivityLog.h"

#include <QFile>
#include <QVariantMap>

static void initLegalResources()
{
    Q_INIT_RESOURCE(legal);
}

namespace Legal {

const QList<Document> &documents()
{
    // Nine entries, in the order views show them; each path is a page path that textFile maps to a
    // resource file.
    static const QList<Document> list = {
        {QStringLiteral("Terms of Service"), QStringLiteral("The agreement and the software license."),
         QStringLiteral("/terms/")},
        {QStringLiteral("Privacy Policy"), QStringLiteral("What we receive, and what never leaves your computer."),
         QStringLiteral("/privacy/")},
        {QStringLiteral("Accessibility Statement"), QStringLiteral("Where we stand, and how to get help."),
         QStringLiteral("/accessibility/")},
        {QStringLiteral("Acceptable Use Policy"), QStringLiteral("What Quillet™ may not be used for."),
         QStringLiteral("/legal/acceptable-use/")},
        {QStringLiteral("Copyright Policy"), QStringLiteral("How to send a copyright notice."),
         QStringLiteral("/legal/copyright/")},
        {QStringLiteral("Cookie Policy"), QStringLiteral("The website sets none."),
         QStringLiteral("/legal/cookies/")},
        {QStringLiteral("Trademark Guidelines"), QStringLiteral("How to refer to Quillet™."),
         QStringLiteral("/legal/trademarks/")},
        {QStringLiteral("Security Policy"), QStringLiteral("How to report a vulnerability."),
         QStringLiteral("/legal/security/")},
        {QStringLiteral("Third-Party Notices"), QStringLiteral("Open-source software inside the app."),
         QStringLiteral("/legal/licenses/")},
    };
    return list;
}

QString siteRoot()
{
    // A Qt resource prefix: the documents are read from resources built into the executable.
    return QStringLiteral(":/legal");
}

QString textFile(const QString &path)
{
    // The legal resource bundle is registered before any lookup, so its paths can be found.
    initLegalResources();
    // Only paths of the form the documents use: no way out of the folder, nothing but a page.
    if (!path.startsWith(QLatin1Char('/')) || !path.endsWith(QLatin1Char('/'))
        || path.contains(QLatin1String("..")) || path.contains(QLatin1String("//")))
        return QString();
    // For example "/legal/cookies/" becomes ":/legal/legal/cookies/index.md"; "/terms" has no
    // closing slash and was already refused.
    const QString file = siteRoot() + path + QStringLiteral("index.md");
    // An empty result means no document for that page, which open logs instead of showing.
    return QFile::exists(file) ? file : QString();
}

void open(const QString &path)
{
    // The lookup only checks that a file exists; the viewer is given the page path, not the file
    // path.
    if (textFile(path).isEmpty()) {
        // A page of the site's, not a file: written without its leading "/", which the log would
        // take for a path.
        activityLog(QStringLiteral("legal: no document for the page ") + path.mid(1));
        return;
    }
    LegalViewer::shared().showDocument(path);
}

QVariantList forViews()
{
    QVariantList out;
    // Each document becomes a map with title, detail and path keys for views to read by name, in
    // the order of documents().
    for (const Document &d : documents())
        out << QVariantMap{{QStringLiteral("title"), d.title},
                           {QStringLiteral("detail"), d.detail},
                           {QStringLiteral("path"), d.path}};
    return out;
}

} // namespace Legal
