/*
 * Provides the process-wide Dialogs, created on first use of shared() as a QtDialogs unless
 * setShared installed another, and runs each dialog modally with exec. Each dialog is made
 * transient for the optional owner window before it shows.
 */
#include "QtDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

namespace {
std::shared_ptr<Dialogs> &instance()
{
    static std::shared_ptr<Dialogs> shared;
    return shared;
}
} // namespace

Dialogs &Dialogs::shared()
{
    if (!instance())
        instance() = std::make_shared<QtDialogs>();
    return *instance();
}

void Dialogs::setShared(std::shared_ptr<Dialogs> replacement)
{
    instance() = std::move(replacement);
}

void QtDialogs::belongTo(QWidget *dialog, QWindow *owner)
{
    // Without an owner the dialog stays a free-standing window.
    if (!owner)
        return;
    dialog->winId(); // its window, to be made transient for the owner's before it shows
    dialog->windowHandle()->setTransientParent(owner);
}

bool QtDialogs::confirm(const Alert &alert, QWindow *owner)
{
    QMessageBox box;
    belongTo(&box, owner);
    box.setWindowTitle(QStringLiteral("Quillet™"));
    box.setIcon(QMessageBox::Warning);
    box.setText(alert.message);
    box.setInformativeText(alert.informative);
    QPushButton *accept = box.addButton(alert.accept, QMessageBox::AcceptRole);
    box.addButton(alert.reject, QMessageBox::RejectRole);
    box.setDefaultButton(accept);
    box.exec();
    // Only a click on the accept button gives true; any other way of closing the box gives false.
    return box.clickedButton() == accept;
}

std::optional<QString> QtDialogs::chooseFolder(const QString &start, const QString &prompt, QWindow *owner)
{
    QFileDialog dialog(nullptr, QString(), start);
    belongTo(&dialog, owner);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    // A cancelled dialog or an empty selection gives nullopt; otherwise the first selected path is
    // returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}
