#include "export/Destination.h"

#include "platform/AppLooks.h"
#include "platform/Preferences.h"

Destination::Destination(const QString &stored)
{
    if (stored == u"clipboard") {
        m_kind = Kind::Clipboard;
    } else if (stored.isEmpty() || stored == u"previous") {
        m_kind = Kind::Previous;
    } else {
        m_kind = Kind::App;
        m_app = stored;
    }
}

Destination Destination::current()
{
    return Destination(Preferences::shared().stringValue(QStringLiteral("send.to")).value_or(QStringLiteral("previous")));
}

QString Destination::stored() const
{
    switch (m_kind) {
    case Kind::Clipboard: return QStringLiteral("clipboard");
    case Kind::Previous: return QStringLiteral("previous");
    case Kind::App: break;
    }
    return m_app;
}

std::optional<QString> Destination::bundleID(const std::optional<RunningApp> &previous) const
{
    switch (m_kind) {
    case Kind::Clipboard:
        return std::nullopt;
    case Kind::Previous:
        // A window whose application has no desktop entry is known by its class alone: nothing
        // can be pasted into it for the user, so Ctrl+Return only copies.
        if (!previous || previous->identifier.isEmpty() || !AppLooks::app(previous->identifier))
            return std::nullopt;
        return previous->identifier;
    case Kind::App:
        break;
    }
    if (!AppLooks::app(m_app))
        return std::nullopt;
    return m_app;
}
