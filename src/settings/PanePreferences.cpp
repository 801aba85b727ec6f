/*
 * Reads and writes the panes' preferences straight from the shared preference store, and fills the
 * panes' fixed texts. Plain switches go through store(), which reports whether the write was kept
 * and always sends changed(). The talk settings write directly and go through talkChanged(), which
 * also calls the process hook. Actions with a process-wide hook (statistics, legal documents, site
 * root) do nothing, or give an empty answer, while that hook is unset.
 */
#include "PanePreferences.h"

#include "app/PreferenceReaders.h"
#include "app/Updates.h"

#include "platform/BuildInfo.h"
#include "platform/PlatformText.h"
#include "platform/Preferences.h"
#include "platform/UrlOpener.h"

#include <QFontInfo>
#include <QLocale>

// Empty until the application assigns them; every use below checks the function before calling it.
std::function<void()> PanePreferences::sendStatsIfDue;
std::function<void()> PanePreferences::talkSettingsChanged;
std::function<QVariantList()> PanePreferences::legalDocumentsHook;
std::function<void(const QString &)> PanePreferences::openLegalHook;
std::function<QString()> PanePreferences::siteRootHook;

namespace {
// A key that is absent, or not readable as a bool, reads as the fallback.
bool flag(const QString &key, bool fallback)
{
    return Prefs::store().boolValue(key).value_or(fallback);
}
} // namespace

PanePreferences::PanePreferences(QObject *parent) : QObject(parent) {}

bool PanePreferences::store(const QString &key, bool value)
{
    const bool kept = Prefs::store().setValue(key, value);
    // Sent either way: a change that was not kept shows the stored value again.
    emit changed();
    return kept;
}

// Used only by the talk setters, whose writes do not pass through store(); the hook thus runs once
// per setter call.
void PanePreferences::talkChanged()
{
    emit changed();
    if (talkSettingsChanged)
        talkSettingsChanged();
}

bool PanePreferences::autoDirection() const { return Prefs::autoDirection(); }
void PanePreferences::setAutoDirection(bool on) { store(QStringLiteral("canvas.autoDirection"), on); }
bool PanePreferences::remembersStyle() const { return Prefs::remembersStyle(); }
void PanePreferences::setRemembersStyle(bool on) { store(QStringLiteral("style.remember"), on); }
bool PanePreferences::showsExportBox() const { return Prefs::showsExportBox(); }
void PanePreferences::setShowsExportBox(bool on) { store(QStringLiteral("canvas.exportBox"), on); }
bool PanePreferences::halfSize() const { return flag(QStringLiteral("export.halfSize"), false); }
void PanePreferences::setHalfSize(bool on) { store(QStringLiteral("export.halfSize"), on); }
// Stored inverted: "history.paused" true means history is not kept, and an absent key means it is
// kept.
bool PanePreferences::keepsHistory() const { return !flag(QStringLiteral("history.paused"), false); }
void PanePreferences::setKeepsHistory(bool on) { store(QStringLiteral("history.paused"), !on); }
bool PanePreferences::sendsReports() const { return BuildInfo::sendsReports(); }
bool PanePreferences::sendsStatistics() const { return BuildInfo::sendsStatistics(); }
// Reads off in a build that cannot send reports, whatever is stored.
bool PanePreferences::reportsAuto() const { return sendsReports() && flag(QStringLiteral("reports.auto"), false); }

void PanePreferences::setReportsAuto(bool on)
{
    if (sendsReports())
        store(QStringLiteral("reports.auto"), on);
}

bool PanePreferences::shareStats() const { return sendsStatistics() && Prefs::shareStats(); }

void PanePreferences::setShareStats(bool on)
{
    if (!sendsStatistics())
        return;
    // Nothing is sent while the stored choice is still not to share.
    if (store(QStringLiteral("stats.share"), on) && on && sendStatsIfDue)
        sendStatsIfDue();
}

bool PanePreferences::talkEnabled() const { return Prefs::talkEnabled(); }

// Not through store(): changed() and the hook follow even when the write fails.
void PanePreferences::setTalkEnabled(bool on)
{
    Prefs::store().setValue(QStringLiteral("talk.enabled"), on);
    talkChanged();
}

QString PanePreferences::talkKey() const { return Prefs::talkKeyText(Prefs::talkKey()); }

void PanePreferences::setTalkKey(const QString &raw)
{
    Prefs::store().setValue(QStringLiteral("talk.key"), raw);
    talkChanged();
}

QString PanePreferences::talkLanguage() const
{
    return Prefs::store().stringValue(QStringLiteral("talk.language")).value_or(QString());
}

void PanePreferences::setTalkLanguage(const QString &code)
{
    // The computer's own language is no stored choice.
    if (code.isEmpty())
        Prefs::store().remove(QStringLiteral("talk.language"));
    else
        Prefs::store().setValue(QStringLiteral("talk.language"), code);
    talkChanged();
}

QString PanePreferences::sidebarVersion() const
{
    // A build without an update feed shows no version; otherwise an empty version string shows as
    // "Version 0".
    if (!Updates::feedURL())
        return QStringLiteral("Development build");
    const QString version = BuildInfo::version();
    return QStringLiteral("Version ") + (version.isEmpty() ? QStringLiteral("0") : version);
}

QString PanePreferences::versionLine() const { return Updates::versionLine(); }
QString PanePreferences::buildLine() const { return Updates::buildLine(); }
QString PanePreferences::makerEmail() const { return BuildInfo::makerEmail(); }

QString PanePreferences::creditLine()
{
    return QStringLiteral("Made by the Quillet™ developers, for everyone who shows what is on their screen.");
}

QStringList PanePreferences::noticeLines()
{
    // The year is the first four characters of the build date; a shorter date is taken whole.
    const QString year = BuildInfo::buildDate().left(4);
    return {QStringLiteral("© %1 the Quillet™ developers. All rights reserved.").arg(year),
            QStringLiteral("Quillet™ and its quill are trademarks of the Quillet™ developers.")};
}

// English with the United States as its territory gives "This computer’s (English (United
// States))". The territory is added only when both native names exist and a territory is set. With
// no native language name, the BCP 47 name such as "en-US" is shown instead.
QString PanePreferences::thisComputerLanguage() const
{
    const QLocale locale;
    QString name = locale.nativeLanguageName();
    if (!name.isEmpty() && !locale.nativeTerritoryName().isEmpty()
        && locale.territory() != QLocale::AnyTerritory)
        name += QStringLiteral(" (") + locale.nativeTerritoryName() + QStringLiteral(")");
    if (name.isEmpty())
        name = locale.bcp47Name();
    return QStringLiteral("This computer’s (") + name + QStringLiteral(")");
}

QString PanePreferences::textFontName() const
{
    // QFontInfo gives the family that was actually resolved, which can differ from the one asked
    // for.
    return QFontInfo(Prefs::textFont(QString(), 1.0)).family();
}

QVariantList PanePreferences::legalDocuments() const
{
    return legalDocumentsHook ? legalDocumentsHook() : QVariantList();
}

QString PanePreferences::siteRoot() const
{
    return siteRootHook ? siteRootHook() : QString();
}

QString PanePreferences::words(const QString &text) const { return PlatformText::words(text); }

void PanePreferences::openUrl(const QString &url) const
{
    // An empty address opens nothing.
    if (!url.isEmpty())
        UrlOpener::open(QUrl(url));
}

void PanePreferences::writeMail() const
{
    if (!makerEmail().isEmpty())
        UrlOpener::open(QUrl(QStringLiteral("mailto:") + makerEmail()));
}

void PanePreferences::openLegal(const QString &path) const
{
    // An assigned hook takes every legal document; the browser is used only without one.
    if (openLegalHook) {
        openLegalHook(path);
        return;
    }
    // The root and the path are joined as text with no separator added, and nothing opens without
    // a site root.
    if (!siteRoot().isEmpty())
        UrlOpener::open(QUrl(siteRoot() + path));
}
