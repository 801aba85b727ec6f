#pragma once
#include <QString>
#include <QStringList>

class BenchApp;
class ShotBackdrop;
class XTestInput;

// A history made the way a user makes it, for the benchmarks that time the application with one:
// over a busy screen of the benchmark's own (text-like lines and picture blocks in many colours,
// so the shot files are as large as a user's), the running application is asked for an area
// capture by its shortcut, an area of some size is dragged out, an arrow is drawn on the shot in
// the canvas and Escape closes it, which saves the page as a history entry with its pictures.
class UserHistory
{
public:
    // The history of the application whose home that BenchApp has.
    explicit UserHistory(const BenchApp &app);

    QString folder() const;
    // The entry folders, oldest first.
    QStringList entries() const;
    int size() const { return int(entries().size()); }

    // Makes captures over a busy screen until the history holds `count` entries: the application
    // must be running. False when a capture did not become an entry.
    bool fill(int count, XTestInput &input);
    // Keeps a copy of the history as it is now, which restore() puts back.
    void keep() const;
    // Deletes every entry the kept copy does not have and brings back those it has (a capture
    // since saved one, and the application's limit took the oldest out).
    void restore() const;
    // Waits (3 s at most) until the history holds more than `than` entries; false when it did not.
    bool waitForMore(int than) const;

private:
    bool capture(int index, XTestInput &input, ShotBackdrop &screen);

    QString m_home;
};
