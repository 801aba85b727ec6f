#pragma once
#include <QSize>
#include <QString>
#include <QTextBrowser>

// The one read-only window that shows the legal texts (Markdown). A link to another document
// shows that one; a web link opens in the browser. Main thread only.
class LegalViewer : public QTextBrowser
{
    Q_OBJECT
public:
    static LegalViewer &shared();
    // Shows the document of a path (see Legal::textFile) and brings the window forward; false
    // when there is no such document.
    bool showDocument(const QString &path);
    QString shownPath() const { return m_path; }

    static constexpr QSize wantedSize{640, 720};
    static constexpr QSize leastSize{320, 240};

private:
    LegalViewer();
    // Sized and placed for a first show: over the window of ours that opens it, else in the free
    // part of the screen the user works on.
    void place();
    void follow(const QUrl &url);

    QString m_path;
};
