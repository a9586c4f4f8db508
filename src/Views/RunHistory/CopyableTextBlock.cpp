#include "Views/RunHistory/CopyableTextBlock.h"

#include "Views/Controls/CopyFeedbackButton.h"
#include "Views/Controls/SymbolPushButton.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Presenters/Pasteboard.h"
#include "Views/RunHistory/PlainTextCopyingTextView.h"
#include "Views/Style/Accessibility.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

CopyableTextBlock::CopyableTextBlock(const Options &options, const QString &text,
                                     AccessibilityAnnouncer &announcer, const Motion *motion, QWidget *parent)
    : CopyableTextBlock(options, CopyableTextContent::PreparedTextContent{}, announcer, motion, parent)
{
    setText(text);
}

CopyableTextBlock::CopyableTextBlock(const Options &options,
                                     const CopyableTextContent::PreparedTextContent &content,
                                     AccessibilityAnnouncer &announcer, const Motion *motion, QWidget *parent)
    : QWidget(parent), m_options(options), m_lineHeight(CopyableTextContent::lineHeight(options.font))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    if (options.showHeader) {
        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(2);
        auto *title = new ThemedLabel(options.title, ThemeColor::label, this);
        title->setObjectName(QStringLiteral("textBlockTitle"));
        QFont titleFont = Theme::font(TextStyle::subheadline);
        titleFont.setWeight(QFont::DemiBold);
        title->setFont(titleFont);
        titles->addWidget(title);
        if (options.title == QLatin1String(rawResponseTitle)) {
            auto *subtitle = new ThemedLabel(QStringLiteral("The full response returned by the model."),
                                             ThemeColor::secondaryLabel, this);
            subtitle->setObjectName(QStringLiteral("textBlockSubtitle"));
            subtitle->setFont(Theme::font(TextStyle::caption));
            titles->addWidget(subtitle);
        }
        header->addLayout(titles);
        header->addStretch(1);
        m_copyButton = new CopyFeedbackButton(
            QStringLiteral("Copy ") + options.title, QStringLiteral("Copied ") + options.title,
            [this] {
                return copyStringToPasteboard(
                    CopyableTextContent::wholeContent(m_content, m_options.renderMode).copyText);
            },
            announcer, motion, this);
        m_copyButton->setObjectName(QStringLiteral("textBlockCopyButton"));
        m_copyButton->setSymbolFont(13, SymbolWeight::regular);
        header->addWidget(m_copyButton, 0, Qt::AlignTop);
        layout->addLayout(header);
    }

    auto *box = new RoundedSurface(8, options.background, options.border, this);
    box->setObjectName(QStringLiteral("textBlockBox"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    m_textView = new PlainTextCopyingTextView(box);
    m_textView->setFont(options.font);
    Accessibility::setLabel(m_textView, options.title);
    boxLayout->addWidget(m_textView);
    layout->addWidget(box);

    auto *showAll = new SymbolPushButton(QStringLiteral("Show All"), QStringLiteral("chevron.down"), this);
    showAll->setObjectName(QStringLiteral("textBlockShowAllButton"));
    Accessibility::setLabel(showAll, QStringLiteral("Show all of ") + options.title);
    Accessibility::setHint(showAll, QStringLiteral("Shows the whole text in place of its first part"));
    connect(showAll, &QAbstractButton::clicked, this, &CopyableTextBlock::showAll);
    layout->addWidget(showAll, 0, Qt::AlignLeft);
    m_showAllButton = showAll;

    m_textView->setOnHeightChange([this](double height) { setMeasuredTextHeight(height); });
    setContent(content);
}

void CopyableTextBlock::setText(const QString &text)
{
    setContent(
        CopyableTextContent::preparedContent(text, m_options.renderMode, m_options.allowsPreviewTruncation));
}

void CopyableTextBlock::setContent(const CopyableTextContent::PreparedTextContent &content)
{
    m_content = content;
    m_measuredTextHeight = 0;
    m_textView->setContent(m_content.shownText, m_content.colored ? m_content.colorRuns
                                                                  : QList<CopyableTextContent::ColorRange>{});
    m_showAllButton->setVisible(m_content.isFirstPart);
    applyHeight();
}

void CopyableTextBlock::showAll()
{
    if (!m_content.isFirstPart)
        return;
    const bool hadFocus = m_showAllButton->hasFocus();
    setContent(CopyableTextContent::wholeContent(m_content, m_options.renderMode));
    // The button is gone: the keyboard goes on in the text it opened.
    if (hadFocus)
        m_textView->setFocus(Qt::OtherFocusReason);
}

double CopyableTextBlock::visibleTextHeight() const
{
    return CopyableTextContent::visibleTextHeight(m_content.estimatedLineCount, m_measuredTextHeight,
                                                  m_lineHeight, m_options.maxRows, m_options.maxHeight);
}

void CopyableTextBlock::setMeasuredTextHeight(double height)
{
    if (height == m_measuredTextHeight)
        return;
    m_measuredTextHeight = height;
    applyHeight();
}

void CopyableTextBlock::applyHeight()
{
    m_textView->setFixedHeight(int(visibleTextHeight()));
}
