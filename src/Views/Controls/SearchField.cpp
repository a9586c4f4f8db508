/*
 * Builds a search box from a magnifying glass, a frameless line edit and a custom clear button,
 * and paints the rounded background behind them. The field keeps no query of its own: the host
 * listens to the edit and the button and sends the resulting query back through showQuery, which
 * updates the text and the button's visibility. The Look passed at construction selects the
 * spacing, the corner shape and how the clear button takes focus, reacts to keys and paints
 * itself.
 */
#include "Views/Controls/SearchField.h"

#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/PromptAppearance.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>

namespace {

const QString clearSymbol = QStringLiteral("xmark.circle.fill");

// The borderless "xmark.circle.fill" button that empties the search.
class ClearSearchButton final : public ReturnKeyButton<QAbstractButton> {
public:
    ClearSearchButton(const SearchField::Look &look, QWidget *parent) : ReturnKeyButton(parent), m_look(look)
    {
        setObjectName(QStringLiteral("clearSearchButton"));
        // TabFocus leaves the focus where it is on a click, so typing can go on in the edit;
        // StrongFocus accepts both Tab and clicks.
        setFocusPolicy(look.clearOnlyFromTab ? Qt::TabFocus : Qt::StrongFocus);
        setCursor(Qt::ArrowCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        Symbols::tag(this, clearSymbol);
        Accessibility::setLabelAndToolTip(this, QStringLiteral("Clear search"));
    }

    QSize sizeHint() const override
    {
        // The symbol's box is cut to whole pixels before the margins are added: a box of 19.5 with
        // a margin of 2 gives 19 + 4 = 23. paintEvent centres the symbol in whatever size results.
        const int side = int(symbolBox()) + 2 * m_look.clearMargin;
        return {side, side};
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Calls the grandparent's handler on purpose, skipping the Return and Enter handling of
        // ReturnKeyButton for this look.
        if (m_look.clearOnlyFromTab)
            QAbstractButton::keyPressEvent(event);
        else
            ReturnKeyButton::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        // Set anew at each focus-in, so it describes the current focus and not an earlier one.
        // Only the clearOnlyFromTab look reads it, to leave out the ring when focus came by some
        // other route, such as a setFocus call.
        m_focusFromKeyboard = event->reason() == Qt::TabFocusReason ||
                              event->reason() == Qt::BacktabFocusReason ||
                              event->reason() == Qt::ShortcutFocusReason;
        QAbstractButton::focusInEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const qreal box = symbolBox();
        const QRectF square((width() - box) / 2, (height() - box) / 2, box, box);
        if (m_look.clearOnlyFromTab) {
            // The symbol first, unsmoothed, then the ring over it.
            Symbols::paint(painter, square, clearSymbol, Theme::colorFor(this, ThemeColor::secondaryLabel));
            if (hasFocus() && m_focusFromKeyboard) {
                painter.setRenderHint(QPainter::Antialiasing);
                paintRing(painter);
            }
            return;
        }
        // In this look the ring goes under the symbol and everything is smoothed, so the order of
        // the calls differs from the branch above.
        painter.setRenderHint(QPainter::Antialiasing);
        if (hasFocus())
            paintRing(painter);
        Symbols::paint(painter, square, clearSymbol,
                       Theme::colorFor(this, isDown() ? ThemeColor::label : ThemeColor::secondaryLabel));
    }

private:
    void paintRing(QPainter &painter) const
    {
        // The pen is centred on the ellipse, so half its width lies outside: an inset of 1 with a
        // 1.5 pen leaves 0.25 pixels to the widget's edge. A much smaller inset would clip the
        // ring.
        const qreal inset = m_look.clearRingInset;
        painter.setPen(QPen(Theme::colorFor(this, ThemeColor::accent), 1.5));
        painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }

    // Follows the body font, as the magnifying glass does, so both symbols keep pace with the
    // text.
    static qreal symbolBox() { return Symbols::boxSize(Theme::font(TextStyle::body).pixelSize()); }

    SearchField::Look m_look;
    bool m_focusFromKeyboard = false;
};

} // namespace

SearchField::SearchField(const Look &look, QWidget *parent) : QWidget(parent), m_look(look)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(look.sidePadding, 7, look.sidePadding, 7);
    layout->setSpacing(look.spacing);
    auto *glass = new SymbolView(QStringLiteral("magnifyingglass"), Theme::font(TextStyle::body).pixelSize(),
                                 SymbolWeight::regular, ThemeColor::secondaryLabel, this);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setFont(Theme::font(TextStyle::body));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The box paints the background; only that role is fixed, the rest follows the theme.
    QPalette fieldPalette = m_edit->palette();
    // Without a transparent base the edit would paint an opaque rectangle over the tinted box.
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(fieldPalette);
    m_clear = new ClearSearchButton(look, this);
    layout->addWidget(glass);
    // The stretch of 1 gives the edit all the spare width; the glass and the button keep their own
    // sizes.
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_clear);
    // The field is frameless inside the box; the box shows where the keyboard is.
    FocusVisibility::showRing(this, m_edit, 8);
}

void SearchField::showQuery(const QString &query)
{
    // When the host echoes back what was just typed, the texts are equal and setText is skipped.
    // Calling it would move the cursor to the end and clear the undo history, which would disrupt
    // typing in the middle of a word.
    if (m_edit->text() != query) {
        // Only the user's edits are the query's source (textEdited); showing it writes nothing.
        const QSignalBlocker blocker(m_edit);
        m_edit->setText(query);
    }
    // Runs even when the text is unchanged, because after a user's edit the field already holds
    // the query but the button may still be in its old state.
    m_clear->setVisible(!query.isEmpty());
}

void SearchField::paintEvent(QPaintEvent *)
{
    // The secondary colour at a tenth of its strength.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::colorFor(this, ThemeColor::secondaryLabel);
    // Multiplied into the existing alpha, so a colour at 0.5 ends at 0.05.
    fill.setAlphaF(fill.alphaF() * 0.1f);
    if (m_look.continuousCorners) {
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 8), fill);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
}
