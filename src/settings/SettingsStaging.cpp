#include "ContactMessage.h"
#include "HeaderWindow.h"
#include "SettingsWindowController.h"
#include "app/PreferenceReaders.h"
#include "platform/Preferences.h"
#include "platform/WindowFrame.h"
#include "platform/WorkArea.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>
#include <QSet>

// Staged windows show chosen values for pictures of the settings ("--settings").

void SettingsWindowController::stage(const QString &value, bool unseen)
{
    const QStringList pieces = value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString name = pieces.value(0);
    const QSet<QString> words = [&] {
        const QStringList list =
            pieces.mid(1).join(QLatin1Char(',')).split(QLatin1Char(','), Qt::SkipEmptyParts);
        return QSet<QString>(list.cbegin(), list.cend());
    }();

    m_model->setStaged(true);
    m_window->setTitle(QStringLiteral("Quillet™ Settings (") + value + QStringLiteral(")"));

    // Staging shows a section without choosing it for the user.
    const QString key = QStringLiteral("settings.section");
    const QJsonValue stored = Prefs::store().value(key);
    select(SettingsSections::fromRawValue(name).value_or(SettingsSection::shortcuts));
    if (stored.isUndefined())
        Prefs::store().remove(key);
    else
        Prefs::store().setValue(key, stored);

    if (words.contains(QStringLiteral("missing")))
        m_stagedAccess = std::make_pair(false, false);
    refresh();
    if (words.contains(QStringLiteral("recording")))
        m_model->setRecording(CaptureAction::areaToCanvas);
    if (words.contains(QStringLiteral("problems"))) {
        auto statuses = m_model->statuses();
        statuses[CaptureAction::areaToCanvas] = {HotKeyCenter::Status::takenByApp, {}};
        statuses[CaptureAction::areaToClipboard] = HotKeyCenter::Status::systemShortcut(
            QStringLiteral("Save picture of selected area to the clipboard"));
        m_model->setStatuses(statuses);
    }
    if (words.contains(QStringLiteral("melt"))) {
        m_model->setSidebarMelt(6);
        m_model->setAboutMelt(9);
    }
    // The install runs for real: what the pane shows is what it does.
    if (words.contains(QStringLiteral("install")))
        showInstallWindow();
    const bool sent = words.contains(QStringLiteral("sent"));
    if (sent || words.contains(QStringLiteral("failed"))) {
        m_model->setContactMessage(QStringLiteral("The arrow lands a little left of where I let go."));
        if (m_model->contactEmail().isEmpty())
            m_model->setContactEmail(ContactMessage::placeholderEmail());
        m_model->setContactState(sent ? SettingsModel::ContactState::sent
                                      : SettingsModel::ContactState::failed);
    }

    if (QScreen *screen = showingScreen())
        m_window->setGeometry(placement(WorkArea::of(screen), wantedSize(), WindowFrame::around(screen), false));
    // Unseen: drawn, but behind everything else on the desktop, and the keyboard stays where it
    // is. The staging of this window only: a later stage or show puts it back among the others.
    keepUnder(unseen);
    m_window->show();
    if (!unseen) {
        // In front, as a window mapped anew comes: one that was kept under comes up as well.
        m_window->raise();
        m_window->requestActivate();
    }
    placeMascot();
}

void SettingsWindowController::keepUnder(bool under)
{
    // Mapped with a user time of 0, which window managers do not focus (a click still does).
    m_window->setProperty("_q_showWithoutActivating", under);
    for (QWindow *window : {static_cast<QWindow *>(m_window), static_cast<QWindow *>(m_quill)})
        if (window && window->flags().testFlag(Qt::WindowStaysOnBottomHint) != under)
            window->setFlag(Qt::WindowStaysOnBottomHint, under);
}
