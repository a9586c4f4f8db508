#include "Views/Controls/EmptyDetailView.h"

#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

EmptyDetailView::EmptyDetailView(const QString &icon, const QString &title, const QString &message,
                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("EmptyDetailView"));
    m_icon = new SymbolView(icon, 36, SymbolWeight::regular, ThemeColor::tertiaryLabel, this);
    m_title = new ThemedLabel(title, ThemeColor::label, this);
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = Theme::font(TextStyle::title2);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    m_message = new ThemedLabel(message, ThemeColor::secondaryLabel, this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(Theme::font(TextStyle::body));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(messageMaximumWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addStretch();
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    // No alignment flag: the layout then gives the message the height its lines need at its
    // width, instead of the height of one unwrapped line. The row centres it: the message takes
    // the width up to its 360, the two stretches share what is left.
    auto *messageRow = new QHBoxLayout;
    messageRow->setSpacing(0);
    messageRow->addStretch(1);
    messageRow->addWidget(m_message, 1000);
    messageRow->addStretch(1);
    layout->addLayout(messageRow);
    layout->addStretch();
}

QString EmptyDetailView::icon() const
{
    return m_icon->symbolName();
}

QString EmptyDetailView::title() const
{
    return m_title->text();
}

QString EmptyDetailView::message() const
{
    return m_message->text();
}
