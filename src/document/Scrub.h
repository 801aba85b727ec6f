#pragma once
#include <QString>
#include <QStringList>

// Takes the names of the user out of texts that go into reports.
namespace Scrub {
// Who the texts must not name.
struct Identity {
    QStringList homes; // home folders: $HOME and the account's own from the password database
    QString user;      // account name
    QString host;      // the machine's host name
};

// Replaces the home folder by "~" (also in its JSON-escaped form), "/Users/<user>",
// "/home/<user>", "/media/<user>" and "/run/media/<user>" by the same prefix with "USER", and
// every volume name after "/Volumes/" or "/media/USER/" by "DISK". Plain, case-sensitive
// replacements; never fails.
QString text(const QString &text, const QString &home, const QString &user);

// The same for every home of who, and then the host name and its first label (each at least two
// characters and not "localhost") as whole tokens become "HOST": a name inside a longer word
// such as "rebuild-7x" stays.
QString text(const QString &text, const Identity &who);

// How a log line names a file without naming it: its kind ("a picture", "a sound file", "a folder"
// for a path that ends in "/", else "a file") and where it lies: " in ~" below one of homes (or
// written with "~/"), " in /tmp" below one of the system's usual top folders, else nothing.
// A home folder itself is "~". A file:// URL counts as its path.
QString fileWords(const QString &pathOrUrl, const QStringList &homes);

// The net under free text (the activity log and what a report carries of it): every path ("/…"
// or "~/…" at the start of a word, or a file:// URL) becomes fileWords of it, and with bareNames
// every other word that ends in a picture's or a sound's extension becomes its kind. A path runs to the end of its
// line, to ": ", "; ", ", " or " (", to a "/" before a blank (a folder), to a closing bracket or
// double quote, or to the quote that opened it. Paths in the
// system's own folders (/usr, /proc, /sys, /etc, /lib and /bin) stay: they name no file of the user.
QString paths(const QString &text, const QStringList &homes, bool bareNames = true);
} // namespace Scrub
