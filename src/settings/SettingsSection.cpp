/*
 * Translates each settings section to the raw name it is stored under and back, by searching the
 * fixed section list, and keeps the list of words a staged window recognises.
 */
#include "SettingsSection.h"

namespace SettingsSections {

QString rawValue(Section section)
{
    switch (section) {
    case Section::shortcuts: return QStringLiteral("shortcuts");
    case Section::canvas: return QStringLiteral("canvas");
    case Section::general: return QStringLiteral("general");
    case Section::permissions: return QStringLiteral("permissions");
    case Section::reports: return QStringLiteral("reports");
    case Section::contact: return QStringLiteral("contact");
    case Section::legal: return QStringLiteral("legal");
    case Section::about: return QStringLiteral("about");
    }
    // Reached only for a value outside the enum's named members.
    return {};
}

std::optional<Section> fromRawValue(const QString &raw)
{
    // Linear search over the eight sections, comparing exactly, so "Canvas" or " canvas" finds
    // nothing.
    for (Section section : all)
        if (rawValue(section) == raw)
            return section;
    return std::nullopt;
}

const QStringList &stagingWords()
{
    // Built on the first call and shared afterwards; the staging code tests for each of these
    // words by name.
    static const QStringList words = {QStringLiteral("missing"), QStringLiteral("recording"),
                                      QStringLiteral("problems"), QStringLiteral("melt"),
                                      QStringLiteral("install"), QStringLiteral("sent"),
                                      QStringLiteral("failed")};
    return words;
}

} // namespace SettingsSections
