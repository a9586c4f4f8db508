/*
 * Builds the header from top to bottom and passes the user's search edits to onQueryEdited. Typing
 * and the clear button are separate sources that end in the same callback, which may be set after
 * construction because it is tested at each call.
 */
#include "Views/Controls/ListScreenHeader.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/InfoHelpIcon.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

ListScreenHeader::ListScreenHeader(const QString &title, const QString &info, const QString &searched,
                                   const SearchField::Look &look, bool navigationSidebarMinified,
                                   QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(12, 10, 12, 10);
    texts->setSpacing(8);
    m_titleRow = new QHBoxLayout;
    m_titleRow->setSpacing(5);
    m_titleRow->setContentsMargins(navigationSidebarMinified ? minifiedLeadingSpace : 0, 0, 0, 0);
    auto *titleLabel = new ElidedLabel(QString(), Theme::font(TextStyle::headline), ThemeColor::label,
                                       ElidedLabel::rowText(), this);
    titleLabel->setText(title);
    titleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Accessibility::setHeading(titleLabel, title);
    m_titleRow->addWidget(titleLabel, 0, Qt::AlignVCenter);
    m_titleRow->addWidget(new InfoHelpIcon(title, info, this), 0, Qt::AlignVCenter);
    m_titleRow->addStretch(1);
    texts->addLayout(m_titleRow);

    // searchField() and clearButton() go through m_search, so it must exist before the calls
    // below.
    m_search = new SearchField(look, this);
    searchField()->setPlaceholderText(QStringLiteral("Search %1...").arg(searched));
    Accessibility::setLabel(searchField(), QStringLiteral("Search %1").arg(searched));
    texts->addWidget(m_search);
    column->addLayout(texts);
    column->addWidget(new SeparatorLine(Qt::Horizontal, this));

    // QLineEdit emits textEdited only for the user's edits, not for setText, so text set by code
    // does not come back as a query.
    connect(searchField(), &QLineEdit::textEdited, this, [this](const QString &text) {
        if (onQueryEdited)
            onQueryEdited(text);
    });
    // Clearing by code emits no textEdited, so the button reports the empty query itself.
    connect(clearButton(), &QAbstractButton::clicked, this, [this] {
        if (onQueryEdited)
            onQueryEdited(QString());
    });
    setTabOrder(searchField(), clearButton());
}

int ListScreenHeader::titleLeadingSpace() const
{
    return m_titleRow->contentsMargins().left();
}

void ListScreenHeader::addTrailing(QWidget *widget)
{
    // The constructor ended the row with a stretch, so widgets added here sit at the right of it,
    // in the order of the calls.
    m_titleRow->addWidget(widget, 0, Qt::AlignVCenter);
}
