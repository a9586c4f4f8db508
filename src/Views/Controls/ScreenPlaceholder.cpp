/*
 * Lays out a symbol, a title and an optional detail line in a column centred in the space it gets.
 * The labels themselves hold the texts, so the getters read back from them and there is no second
 * copy to keep in step.
 */
#include "Views/Controls/ScreenPlaceholder.h"

#include "Views/Controls/SymbolView.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

ScreenPlaceholder::ScreenPlaceholder(const QString &screenClass, const QString &title,
                                     const QString &symbolName, QWidget *parent)
    : QWidget(parent)
{
    Accessibility::setIdentifier(this, screenClass);
    auto *symbol = new SymbolView(symbolName, 30, SymbolWeight::regular, ThemeColor::tertiaryLabel, this);
    m_title = new QLabel(title, this);
    m_title->setFont(Theme::font(TextStyle::title3));
    m_title->setAlignment(Qt::AlignCenter);
    m_detail = new QLabel(this);
    m_detail->setFont(Theme::font(TextStyle::body));
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    m_detail->setForegroundRole(QPalette::PlaceholderText);
    // Hidden explicitly so that showing the parent does not show an empty line; setDetail reveals
    // it.
    m_detail->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    // This stretch and the one at the end share the spare height equally, which keeps the group in
    // the middle.
    layout->addStretch();
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_title);
    layout->addWidget(m_detail);
    layout->addStretch();
}

QString ScreenPlaceholder::title() const
{
    return m_title->text();
}

QString ScreenPlaceholder::detail() const
{
    return m_detail->text();
}

void ScreenPlaceholder::setDetail(const QString &detail)
{
    m_detail->setText(detail);
    // A hidden label takes neither height nor spacing in the layout, so an empty detail lets the
    // symbol and title centre by themselves.
    m_detail->setVisible(!detail.isEmpty());
}
