/*
 * Shows a colour swatch that toggles a popup list of colour tokens. Each opening builds a new
 * `ColorListPopup` from the current selection, and a clicked row travels from the row to the
 * popup's `picked`, then to the picker, which stores the token, closes the list and emits its own
 * `picked`. The popup deletes itself on closing, and the picker follows it through a QPointer.
 * Setting the selection from code takes the same storing path but emits nothing.
 */
#include "Views/Controls/ProjectColorPicker.h"

#include "Views/Controls/ColorSwatch.h"
#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/PromptAppearance.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// One row of the list: swatch, name and, when selected, a checkmark; the whole row takes clicks.
class ColorRow final : public ReturnKeyButton<QAbstractButton> {
public:
    ColorRow(PromptColorToken token, bool selected, QWidget *parent) : ReturnKeyButton(parent), m_token(token)
    {
        setText(label(token));
        setFocusPolicy(Qt::StrongFocus);
        Accessibility::setLabel(this, label(token));
        Accessibility::setValue(this, selected ? QStringLiteral("Selected") : QString());
        // The accessibility state doubles as the row's selected flag: `paintEvent` reads it back
        // through `isSelectedRow` to decide on the checkmark.
        Accessibility::setSelected(this, selected);
        if (selected)
            Symbols::tag(this, QStringLiteral("checkmark"));
        setFont(Theme::font(TextStyle::body));
        setAttribute(Qt::WA_Hover);
    }

    PromptColorToken token() const { return m_token; }
    bool isSelectedRow() const { return Accessibility::isSelected(this); }

    QSize sizeHint() const override
    {
        // 132 wide inside 10-point side padding; 6 points above and below the tallest part.
        const int content = qMax(16, fontMetrics().height());
        // A font 19 high gives a row of 152 by 31. With a font lower than the 16-point swatch, the
        // swatch sets the height and the row is 28 high.
        return {132 + 20, content + 12};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF inner = QRectF(rect()).adjusted(10, 6, -10, -6);
        if (underMouse() || hasFocus()) {
            QColor highlight = Theme::colorFor(this, ThemeColor::accent);
            // Focus wins over hover, so the row the keyboard is on stands out more than the one
            // under the mouse.
            highlight.setAlphaF(hasFocus() ? 0.18f : 0.10f);
            painter.fillPath(continuousRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 5), highlight);
        }
        const QRectF swatch(inner.left(), inner.center().y() - 8, 16, 16);
        ColorSwatch::paint(painter, swatch, color(m_token), this);
        painter.setPen(Theme::colorFor(this, ThemeColor::label));
        painter.setFont(font());
        // The swatch and its gap take 26 on the left, and another 26 stay free on the right for
        // the checkmark. At the hinted width the inner part is 132 wide, which leaves 80 for the
        // name.
        const QRectF nameRect(swatch.right() + 10, inner.top(), inner.width() - 26 - 10 - 16, inner.height());
        painter.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, text());
        if (isSelectedRow()) {
            const qreal box = Symbols::boxSize(12);
            Symbols::paint(painter, QRectF(inner.right() - box, inner.center().y() - box / 2, box, box),
                           QStringLiteral("checkmark"), Theme::colorFor(this, ThemeColor::secondaryLabel),
                           SymbolWeight::semibold);
        }
    }

private:
    PromptColorToken m_token;
};

} // namespace

ProjectColorPicker::ProjectColorPicker(PromptColorToken selection, qreal size, QWidget *parent)
    : QAbstractButton(parent), m_selection(selection), m_size(size)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Change color"));
    Accessibility::setLabel(this, QStringLiteral("Project color"));
    refreshAccessibility();
    connect(this, &QAbstractButton::clicked, this, [this] { setPresented(!isPresented()); });
}

void ProjectColorPicker::setSelection(PromptColorToken selection)
{
    m_selection = selection;
    refreshAccessibility();
    update();
}

void ProjectColorPicker::refreshAccessibility()
{
    Accessibility::setValue(this, label(m_selection));
}

bool ProjectColorPicker::isPresented() const
{
    // A closed list lingers until its deferred deletion, so the pointer alone does not tell
    // whether it is open.
    return m_list && m_list->isVisible();
}

void ProjectColorPicker::setPresented(bool presented)
{
    // Past this check a request to close implies a visible list, so `m_list` is not null below.
    if (presented == isPresented())
        return;
    if (!presented) {
        m_list->close();
        return;
    }
    auto *list = new ColorListPopup(m_selection, this);
    list->setAttribute(Qt::WA_DeleteOnClose);
    m_list = list;
    // The token is stored and the list closed before the signal goes out, so a receiver already
    // sees the new selection. Closing only schedules the deletion, so the row whose click is being
    // delivered still exists when this returns.
    connect(list, &ColorListPopup::picked, this, [this](PromptColorToken token) {
        setSelection(token);
        setPresented(false);
        Q_EMIT picked(token);
    });
    // The size must be settled first, because the centring below reads the list's width.
    list->adjustSize();
    // Below the button's bottom edge, centred on it, kept on the screen.
    QPoint origin = mapToGlobal(QPoint(width() / 2 - list->width() / 2, height() + 4));
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // On a screen spanning 0 to 1919, a list 170 wide starts at 1749 at the latest. The `qMax`
        // keeps the upper bound from falling below the lower one when the list is wider than the
        // screen.
        origin.setX(qBound(area.left(), origin.x(), qMax(area.left(), area.right() - list->width())));
    }
    list->move(origin);
    list->show();
}

QSize ProjectColorPicker::sizeHint() const
{
    const int side = int(std::ceil(m_size)) + 4;
    return {side, side};
}

void ProjectColorPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF swatch((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    ColorSwatch::paint(painter, swatch, color(m_selection), this);
    // The ring's radius grows by the same 2.5 as its rectangle: a swatch of 20 gives 4.8 + 2.5 =
    // 7.3.
    FocusVisibility::paintRing(painter, this, swatch.adjusted(-2.5, -2.5, 2.5, 2.5), m_size * 0.24 + 2.5);
}

ColorListPopup::ColorListPopup(PromptColorToken selection, QWidget *parent) : QFrame(parent, Qt::Popup)
{
    // A click on the picker while the list is open only closes the list.
    setAttribute(Qt::WA_NoMouseReplay);
    setFrameShape(QFrame::StyledPanel);
    setObjectName(QStringLiteral("colorList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    const QList<PromptColorToken> tokens = allCases<PromptColorToken>();
    for (int i = 0; i < tokens.size(); ++i) {
        const bool selected = tokens.at(i) == selection;
        auto *row = new ColorRow(tokens.at(i), selected, this);
        // If no token matches, the index stays 0 and the first row gets the focus on opening.
        if (selected)
            m_selectedRow = i;
        connect(row, &QAbstractButton::clicked, this, [this, token = tokens.at(i)] { Q_EMIT picked(token); });
        layout->addWidget(row);
        m_rows.append(row);
    }
}

void ColorListPopup::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Focus starts on the selected row, so arrow steps count from there. This needs at least one
    // row.
    m_rows.at(m_selectedRow)->setFocus(Qt::PopupFocusReason);
}

void ColorListPopup::keyPressEvent(QKeyEvent *event)
{
    const int step = event->key() == Qt::Key_Down ? 1 : event->key() == Qt::Key_Up ? -1 : 0;
    if (step != 0) {
        // `indexOf` gives -1 when no row has the focus, and that is treated as the first row.
        const int current =
            std::max<qsizetype>(0, m_rows.indexOf(qobject_cast<QAbstractButton *>(focusWidget())));
        // Steps wrap at both ends. With eight rows, Up from row 0 gives (0 - 1 + 8) % 8 = 7;
        // adding the size keeps the index from going negative.
        m_rows.at((current + step + m_rows.size()) % m_rows.size())->setFocus(Qt::TabFocusReason);
        return;
    }
    QFrame::keyPressEvent(event);
}
