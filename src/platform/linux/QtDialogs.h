#pragma once
#include "platform/Dialogs.h"

class QWidget;

// Dialogs as Qt's own widgets.
class QtDialogs : public Dialogs
{
public:
    bool confirm(const Alert &alert, QWindow *owner = nullptr) override;
    std::optional<QString> chooseFolder(const QString &start, const QString &prompt, QWindow *owner = nullptr) override;

    // Makes the dialog a window of owner's: kept above it and centred on it as it shows.
    static void belongTo(QWidget *dialog, QWindow *owner);
};
