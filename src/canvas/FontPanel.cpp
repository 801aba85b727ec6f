#include "canvas/FontPanel.h"

#include "app/PreferenceReaders.h"
#include "platform/WindowFit.h"

#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>
#include <QSet>
#include <QSignalBlocker>
#include <QWidget>

#include <algorithm>

namespace {
const QString sampleText = QStringLiteral("The quick brown fox");
constexpr int samplePixels = 22; // a comment's text at the canvas's middle size

// A family's typefaces, lightest first and upright before slanted.
QStringList sortedStyles(const QString &family)
{
    QStringList styles = QFontDatabase::styles(family);
    std::stable_sort(styles.begin(), styles.end(), [&family](const QString &a, const QString &b) {
        const auto key = [&family](const QString &style) {
            return std::pair(QFontDatabase::weight(family, style), QFontDatabase::italic(family, style));
        };
        return key(a) < key(b);
    });
    return styles;
}

// The typeface a family opens at: its regular one when it has one, else its first.
QString plainStyle(const QStringList &styles)
{
    for (const QString &s : styles)
        if (s == QLatin1String("Regular") || s == QLatin1String("Book"))
            return s;
    return styles.value(0);
}
} // namespace

FontPanel &FontPanel::shared()
{
    static FontPanel *panel = new FontPanel;
    return *panel;
}

QString FontPanel::shownFamily(const QString &family)
{
    const qsizetype bracket = family.indexOf(QLatin1String(" ["));
    return bracket > 0 && family.endsWith(u']') ? family.left(bracket) : family;
}

QString FontPanel::nameOf(const QString &family, const QString &style)
{
    QString f = family;
    f.remove(u' ');
    QString s = style;
    s.remove(u' ');
    return s.isEmpty() ? f : f + u'-' + s;
}

QString FontPanel::nameOf(const QFont &font)
{
    const QFontInfo info(font);
    QString style = info.styleName();
    if (style.isEmpty())
        style = QFontDatabase::styleString(font);
    return nameOf(info.family(), style);
}

QString FontPanel::chosenName() const
{
    if (!m_families || !m_families->currentItem())
        return {};
    const QListWidgetItem *style = m_styles->currentItem();
    return nameOf(m_families->currentItem()->data(Qt::UserRole).toString(), style ? style->text() : QString());
}

void FontPanel::build()
{
    m_dialog = new QDialog;
    m_dialog->setModal(false);
    m_dialog->setWindowTitle(QStringLiteral("Fonts"));
    m_dialog->setObjectName(QStringLiteral("fontPanel"));
    m_search = new QLineEdit(m_dialog);
    m_search->setPlaceholderText(QStringLiteral("Search fonts"));
    m_search->setClearButtonEnabled(true);
    m_families = new QListWidget(m_dialog);
    m_styles = new QListWidget(m_dialog);
    m_sample = new QLabel(m_dialog);
    m_sample->setText(sampleText);
    m_sample->setMinimumHeight(2 * samplePixels);
    // The line is cut at the window's edge rather than widening it.
    m_sample->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *familyTitle = new QLabel(QStringLiteral("&Family"), m_dialog);
    familyTitle->setBuddy(m_families);
    auto *styleTitle = new QLabel(QStringLiteral("&Typeface"), m_dialog);
    styleTitle->setBuddy(m_styles);

    auto *grid = new QGridLayout(m_dialog);
    grid->addWidget(m_search, 0, 0, 1, 2);
    grid->addWidget(familyTitle, 1, 0);
    grid->addWidget(styleTitle, 1, 1);
    grid->addWidget(m_families, 2, 0);
    grid->addWidget(m_styles, 2, 1);
    grid->addWidget(m_sample, 3, 0, 1, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    m_dialog->resize(480, 420);
    // Escape closes it, as it closes every dialog; Ctrl+W too, as it closes our other windows.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), m_dialog), &QShortcut::activated, m_dialog.data(),
            &QDialog::reject);

    fillFamilies();
    // The search field narrows the families and marks the first one left; what it marks is
    // applied on Return, not letter by letter. Up and Down there move the mark.
    connect(m_search, &QLineEdit::textChanged, this, &FontPanel::searchChanged);
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (!m_families->currentItem() || m_families->currentItem()->isHidden())
            return;
        apply();
        m_families->setFocus();
    });
    m_search->installEventFilter(this);
    // A family or typeface chosen in its list (a click, the arrow keys) is applied at once;
    // letters typed there search.
    connect(m_families, &QListWidget::currentItemChanged, this, &FontPanel::familyChosen);
    connect(m_styles, &QListWidget::currentItemChanged, this, &FontPanel::styleChosen);
    m_families->installEventFilter(this);
    m_styles->installEventFilter(this);
}

void FontPanel::searchChanged(const QString &text)
{
    const QString wanted = text.trimmed();
    QListWidgetItem *first = nullptr;
    for (int i = 0; i < m_families->count(); ++i) {
        QListWidgetItem *item = m_families->item(i);
        item->setHidden(!item->text().contains(wanted, Qt::CaseInsensitive));
        if (!first && !item->isHidden())
            first = item;
    }
    QListWidgetItem *mark = wanted.isEmpty() ? m_families->currentItem() : first;
    if (mark && mark != m_families->currentItem()) {
        m_quiet = true;
        m_families->setCurrentItem(mark);
        m_quiet = false;
    }
    if (mark)
        m_families->scrollToItem(mark);
}

void FontPanel::moveMark(int step)
{
    QList<int> shown;
    for (int i = 0; i < m_families->count(); ++i)
        if (!m_families->item(i)->isHidden())
            shown << i;
    if (shown.isEmpty())
        return;
    const qsizetype at = shown.indexOf(m_families->currentRow());
    const qsizetype to = at < 0 ? 0 : std::clamp<qsizetype>(at + step, 0, shown.size() - 1);
    m_quiet = true;
    m_families->setCurrentRow(shown.at(to));
    m_quiet = false;
    m_families->scrollToItem(m_families->currentItem());
}

bool FontPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_search) {
        const int page = std::max(1, m_families->height() / std::max(1, m_families->sizeHintForRow(0)) - 1);
        switch (key->key()) {
        case Qt::Key_Up: moveMark(-1); return true;
        case Qt::Key_Down: moveMark(1); return true;
        case Qt::Key_PageUp: moveMark(-page); return true;
        case Qt::Key_PageDown: moveMark(page); return true;
        default: return false;
        }
    }
    // In a list, Return applies what it shows; a letter goes on to the search.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        apply();
        return true;
    }
    const QString typed = key->text();
    if (typed.isEmpty() || !typed.at(0).isPrint() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    m_search->setFocus();
    m_search->insert(typed);
    return true;
}

// Each family once, by the name the fonts give it; the item keeps the name the font database
// knows it by.
void FontPanel::fillFamilies()
{
    QSet<QString> shown;
    for (const QString &family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family) || QFontDatabase::styles(family).isEmpty())
            continue;
        const QString title = shownFamily(family);
        if (shown.contains(title))
            continue;
        shown.insert(title);
        auto *item = new QListWidgetItem(title, m_families);
        item->setData(Qt::UserRole, family);
    }
}

// A new family: its typefaces that load back by their stored name, the plain one chosen.
void FontPanel::familyChosen()
{
    const QSignalBlocker quiet(m_styles);
    m_styles->clear();
    const QListWidgetItem *current = m_families->currentItem();
    if (!current)
        return;
    const QString family = current->data(Qt::UserRole).toString();
    QStringList styles;
    for (const QString &style : sortedStyles(family))
        if (Prefs::loadFont(nameOf(family, style), 12))
            styles << style;
    m_styles->addItems(styles);
    const QList<QListWidgetItem *> plain = m_styles->findItems(plainStyle(styles), Qt::MatchExactly);
    if (!plain.isEmpty())
        m_styles->setCurrentItem(plain.first());
    styleChosen();
}

void FontPanel::styleChosen()
{
    if (const std::optional<QFont> face = Prefs::loadFont(chosenName(), samplePixels))
        m_sample->setFont(*face);
    if (!m_quiet)
        apply();
}

void FontPanel::apply()
{
    const QString name = chosenName();
    if (m_onChange && !name.isEmpty())
        m_onChange(name);
}

void FontPanel::select(const QString &family, const QString &style)
{
    m_quiet = true;
    m_search->clear();
    const QList<QListWidgetItem *> found = m_families->findItems(shownFamily(family), Qt::MatchExactly);
    if (!found.isEmpty()) {
        m_families->setCurrentItem(found.first());
        m_families->scrollToItem(found.first(), QAbstractItemView::PositionAtCenter);
        const QList<QListWidgetItem *> styles = m_styles->findItems(style, Qt::MatchExactly);
        if (!styles.isEmpty())
            m_styles->setCurrentItem(styles.first());
    }
    m_quiet = false;
}

void FontPanel::show(QWidget *window, const QFont &font, std::function<void(const QString &)> onChange)
{
    if (!m_dialog)
        build();
    m_onChange = std::move(onChange);
    // Kept above the canvas: a transient window of its window that stays on top.
    const bool visible = m_dialog->isVisible();
    if (window && m_dialog->parentWidget() != window)
        m_dialog->setParent(window, Qt::Dialog | Qt::WindowStaysOnTopHint);
    const QFontInfo info(font);
    QString style = info.styleName();
    if (style.isEmpty())
        style = QFontDatabase::styleString(font);
    select(info.family(), style);
    if (!visible || !m_dialog->isVisible()) {
        // Over its canvas, inside the free part of the screen: smaller where that is small.
        WindowFit::place(m_dialog, m_dialog->size().expandedTo(QSize(480, 420)), QSize(320, 240));
        m_dialog->show();
    }
    m_dialog->raise();
    m_dialog->activateWindow();
    // What is typed first searches.
    m_search->setFocus();
}
