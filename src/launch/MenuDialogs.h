#pragma once
#include <QList>
#include <QUrl>

// The dialogs the tray and main menus' commands open on their own, with no window of ours
// behind them: each shows centred on the screen the user works on and waits for an answer.
namespace MenuDialogs {
// "Clear History…": whether the user chose to clear.
bool askClearHistory();
// "Open Image…": the pictures chosen; none when cancelled.
QList<QUrl> chooseImages();
} // namespace MenuDialogs
