#pragma once
#include "platform/Dialogs.h"

#include <QList>

// Dialogs that answer at once with what the test chose, remembering what they were asked.
class FakeDialogs : public Dialogs
{
public:
    bool confirmAnswer = true;
    std::optional<QString> folderAnswer;
    QList<Alert> alerts;
    QList<QString> folderStarts;
    QString lastPrompt;

    QList<QWindow *> owners; // of each question, in order

    bool confirm(const Alert &alert, QWindow *owner = nullptr) override
    {
        alerts << alert;
        owners << owner;
        return confirmAnswer;
    }
    std::optional<QString> chooseFolder(const QString &start, const QString &prompt, QWindow *owner = nullptr) override
    {
        folderStarts << start;
        owners << owner;
        lastPrompt = prompt;
        return folderAnswer;
    }
};
