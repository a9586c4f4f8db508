/*
 * Builds a row of a symbol tile, a title over a caption and a button, and paints a faint rounded
 * panel behind them. The row gives the button no action of its own: the owner takes it from
 * button() and connects it.
 */
#include "Views/Settings/TransferActionRow.h"

#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Controls/SymbolTile.h"
#include "Views/Settings/SettingsRows.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

TransferActionRow::TransferActionRow(const QString &symbol, const QString &title, const QString &caption,
                                     const QString &buttonText, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    // Keeps the children clear of the rounded edge, as paintEvent() fills the whole widget.
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    // The 28-point tile behind the row's symbol.
    row->addWidget(new SymbolTile(symbol, 28, 18, SymbolWeight::semibold, this), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *titleLabel = SettingsRows::label(title, TextStyle::subheadline, ThemeColor::label, this);
    // Changes a copy of the label's own font, so the family and size of the text style stay and
    // only the weight differs.
    QFont titleFont = titleLabel->font();
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    texts->addWidget(titleLabel);
    texts->addWidget(
        SettingsRows::label(caption, TextStyle::caption, ThemeColor::secondaryLabel, this, true));
    row->addLayout(texts, 1);
    row->addSpacing(16);

    m_button = new ReturnKeyButton<QPushButton>(buttonText, this);
    Accessibility::setHint(m_button, caption);
    row->addWidget(m_button, 0, Qt::AlignTop);
}

// A parent paints before its children, so the panel lies behind them. The colour is looked up on
// each paint and never cached.
void TransferActionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::faded(Theme::colorFor(this, ThemeColor::secondaryLabel), 0.06));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}
