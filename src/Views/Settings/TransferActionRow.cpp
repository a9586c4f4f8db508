#include "Views/Settings/TransferActionRow.h"

#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Settings/SettingsRows.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The 28-point tile behind the row's symbol.
class SymbolTile final : public QWidget {
public:
    SymbolTile(const QString &symbol, QWidget *parent) : QWidget(parent)
    {
        setFixedSize(28, 28);
        Accessibility::setHidden(this);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(
            new SymbolView(symbol, 18, SymbolWeight::semibold, ThemeColor::secondaryLabel, this), 0,
            Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::faded(Theme::colorFor(this, ThemeColor::secondaryLabel), 0.1));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

} // namespace

TransferActionRow::TransferActionRow(const QString &symbol, const QString &title, const QString &caption,
                                     const QString &buttonText, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    row->addWidget(new SymbolTile(symbol, this), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *titleLabel = SettingsRows::label(title, TextStyle::subheadline, ThemeColor::label, this);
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

void TransferActionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::faded(Theme::colorFor(this, ThemeColor::secondaryLabel), 0.06));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}
