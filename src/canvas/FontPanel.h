#pragma once
#include <QDialog>
#include <QFont>
#include <QObject>
#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

// The one font chooser of the application: a small non-modal window kept above the canvas window
// that opened it, with what a comment keeps of a font and nothing more: the family (a list the
// search field narrows) and its typeface (Regular, Bold, Italic, …), and a sample line in the
// chosen face. The size of a comment is the canvas's own size step, so there is no size here.
// Each face the user picks in the lists reaches that canvas at once, as a PostScript-style name
// ("FamilyWithoutBlanks-Style") that the font readers load back; what is typed searches, and the
// family the search marks reaches the canvas on Return.
class FontPanel : public QObject
{
    Q_OBJECT
public:
    static FontPanel &shared();

    // Shows the chooser over window, preset to font; later picks go to onChange until the
    // chooser is shown for another window.
    void show(QWidget *window, const QFont &font, std::function<void(const QString &)> onChange);
    // The name a face is stored under: its family without blanks, "-" and its style.
    static QString nameOf(const QFont &font);
    static QString nameOf(const QString &family, const QString &style);
    // A family as people read it: without the foundry that fontconfig adds in brackets where two
    // foundries make fonts of one name ("Nimbus Sans [urw]"). Stored names keep it, so that they
    // load that very face.
    static QString shownFamily(const QString &family);

    // The chooser's window and controls (made by the first show).
    QDialog *dialog() const { return m_dialog; }
    QLineEdit *search() const { return m_search; }
    QListWidget *families() const { return m_families; }
    QListWidget *styles() const { return m_styles; }
    QLabel *sample() const { return m_sample; }

    // The face chosen now, as it is stored; empty before a first show.
    QString chosenName() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FontPanel() = default;
    void build();
    void fillFamilies();
    void searchChanged(const QString &text);
    // Moves the search's mark by step among the families shown, applying nothing.
    void moveMark(int step);
    void familyChosen();
    void styleChosen();
    // The chosen face goes to the canvas.
    void apply();
    void select(const QString &family, const QString &style);

    QPointer<QDialog> m_dialog;
    QLineEdit *m_search = nullptr;
    QListWidget *m_families = nullptr;
    QListWidget *m_styles = nullptr;
    QLabel *m_sample = nullptr;
    std::function<void(const QString &)> m_onChange;
    bool m_quiet = false; // the lists change without a pick (a preset, the search)
};
