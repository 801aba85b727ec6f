/*
 * Offers to take a capture shortcut back from the desktop when it matches a system shortcut. The
 * dialog explains the clash and where the shortcut can be restored, and accepting it asks the
 * HotKeyCenter to take the keys over. A toast then reports the outcome.
 */
#include "ClashAlert.h"

#include "HotKeyCenter.h"
#include "SystemShortcuts.h"
#include "Toast.h"
#include "platform/PlatformText.h"
#include "platform/linux/QtDialogs.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

// Returns true when the action has no shortcut or nothing clashes, false when the user declines,
// and otherwise whether the takeover worked.
bool offerTakeOver(CaptureAction action, HotKeyCenter &center)
{
    const auto keys = center.shortcut(action);
    if (!keys)
        return true;
    const auto clash = SystemShortcuts::entry(*keys, SystemShortcuts::entries(center.systemStore()));
    if (!clash)
        return true;

    const QString shown = keys->displayText();
    QString place = center.systemStore().settingsPlace();
    // Used when the system store cannot name its settings place.
    if (place.isEmpty())
        place = QStringLiteral("your desktop’s keyboard shortcut settings");
    QMessageBox box;
    // It belongs to the window of ours that asks (the settings or the welcome window, whose
    // recorder took the keys): over it, and kept above it.
    if (QWindow *asking = QGuiApplication::focusWindow(); asking && asking->type() != Qt::Popup)
        QtDialogs::belongTo(&box, asking);
    box.setWindowTitle(QStringLiteral("Quillet™"));
    box.setIcon(QMessageBox::Information);
    box.setText(PlatformText::words(QStringLiteral("macOS already uses ") + shown));
    box.setInformativeText(PlatformText::words(
        shown + QStringLiteral(" is macOS’s shortcut for “") + clash->name
        + QStringLiteral("”, and macOS gets it first, so it can’t open Vellum yet.\n\n"
                         "Vellum can switch that macOS shortcut off so ")
        + shown
        + QStringLiteral(" is Vellum’s. You can give it back any time in Vellum’s Settings, "
                         "or in ")
        + place + QStringLiteral(".")));
    QPushButton *use = box.addButton(QStringLiteral("Use ") + shown + QStringLiteral(" for Quillet™"),
                                     QMessageBox::AcceptRole);
    box.addButton(PlatformText::words(QStringLiteral("Keep It for macOS")), QMessageBox::RejectRole);
    box.setDefaultButton(use);
    // Shown, raised and activated before exec so the box comes to the front instead of opening
    // behind other windows.
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    // Closing the box any other way, for example with Escape or the keep button, counts as
    // declining.
    if (box.clickedButton() != use)
        return false;

    const bool works = center.takeFromSystem(action);
    toast(works ? shown + QStringLiteral(" now opens Quillet™")
                : PlatformText::words(QStringLiteral("macOS still has ") + shown
                                      + QStringLiteral(". Try ") + place + QStringLiteral(".")),
          0.9);
    return works;
}

void offerTakeOverForAll(HotKeyCenter &center)
{
    for (CaptureAction action : CaptureActions::all) {
        const auto keys = center.shortcut(action);
        if (!keys)
            continue;
        // offerTakeOver looks the clash up again itself, and its result is ignored here, so one
        // declined action does not stop the offers for the rest.
        if (SystemShortcuts::entry(*keys, SystemShortcuts::entries(center.systemStore())))
            offerTakeOver(action, center);
    }
}
