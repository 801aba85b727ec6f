/*
 * Shows two modal dialogs that have no parent window. The first is a warning box asking whether to
 * clear the recent captures, and it reports whether its destructive button was pressed. The second
 * is a file picker for existing image files, and it returns their URLs. Each dialog runs its own
 * event loop in exec() and returns only once the user answers.
 */
#include "MenuDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

bool MenuDialogs::askClearHistory()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillet™"), QStringLiteral("Clear all recent captures?"));
    box.setInformativeText(QStringLiteral("Quillet™ forgets every capture it has kept. Images you copied or "
                                          "saved are not touched. This cannot be undone."));
    QPushButton *clear = box.addButton(QStringLiteral("Clear"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Clear is the default button, so Enter alone clears the history.
    box.setDefaultButton(clear);
    box.exec();
    // Any other answer gives false, Cancel or Escape included.
    return box.clickedButton() == clear;
}

QList<QUrl> MenuDialogs::chooseImages()
{
    QFileDialog dialog(nullptr, QStringLiteral("Choose images to mark up"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setMimeTypeFilters({QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/tiff"),
                               QStringLiteral("image/heif"), QStringLiteral("image/gif"), QStringLiteral("image/bmp"),
                               QStringLiteral("image/webp")});
    // Every picture type at once, as the first filter.
    QStringList filters = dialog.nameFilters();
    // The combined filter is prepended so that it comes first and is the one selected when the
    // dialog opens.
    filters.prepend(QStringLiteral("Images (*.png *.jpg *.jpeg *.tif *.tiff *.heic *.heif *.gif *.bmp *.webp)"));
    dialog.setNameFilters(filters);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.activateWindow();
    // A cancelled dialog gives an empty list, which callers read as nothing to open.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedUrls();
}
