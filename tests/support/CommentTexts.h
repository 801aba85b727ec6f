#pragma once
#include <QList>
#include <QString>

#include <utility>

// Comments of one to five lines, and a list, each line a paragraph of its own: the texts whose
// height must be that of their lines wherever a comment is measured.
namespace CommentTexts {

inline QList<std::pair<const char *, QString>> multiLine()
{
    return {
        {"1 line", QStringLiteral("AAA")},
        {"2 lines", QStringLiteral("AAA\nBBB")},
        {"3 lines", QStringLiteral("AAA\nBBB\nCCC")},
        {"5 lines", QStringLiteral("AAA\nBBB\nCCC\nDDD\nEEE")},
        {"a list", QStringLiteral("Steps:\n- open the form\n- press Save\n- nothing happens")},
    };
}

} // namespace CommentTexts
