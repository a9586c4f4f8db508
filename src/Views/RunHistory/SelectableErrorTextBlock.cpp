/*
 * Shows an error text in a tinted box whose height follows the text. The height is first set from
 * an estimate, then again each time the text view reports a measured one; both go through
 * errorBlockHeight. A text over the preview limit is shown in part, and the pool's finished
 * document later replaces that part on the widget's side.
 */
#include "Views/RunHistory/SelectableErrorTextBlock.h"

#include "Utilities/UnicodeText.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/RunHistory/CopyableTextContent.h"
#include "Views/RunHistory/PlainTextCopyingTextView.h"
#include "Views/RunHistory/RoundedSurface.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"

#include <QThreadPool>
#include <QVBoxLayout>

SelectableErrorTextBlock::SelectableErrorTextBlock(const QString &text, const QFont &font, QThreadPool &pool,
                                                   QWidget *parent)
    : QWidget(parent), m_text(text), m_lineHeight(CopyableTextContent::lineHeight(font))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *heading = new ThemedLabel(QStringLiteral("Error"), ThemeColor::red, this);
    heading->setObjectName(QStringLiteral("errorHeading"));
    heading->setFont(Theme::font(TextStyle::caption));
    layout->addWidget(heading);

    auto *box = new RoundedSurface(6, {ThemeColor::red, 0.06}, std::nullopt, this);
    box->setObjectName(QStringLiteral("errorBox"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(10, 10, 10, 10);
    m_textView = new PlainTextCopyingTextView(box);
    m_textView->setObjectName(QStringLiteral("errorText"));
    m_textView->setFont(font);
    Accessibility::setLabel(m_textView, QStringLiteral("Error"));
    // The first part of a long text is what the box shows first anyway; the whole one's document
    // takes longer to make than a turn of the event loop may last.
    if (text.size() > CopyableTextContent::previewLimit) {
        m_preparing = true;
        // Cut at the end of a grapheme, so that no character made of several code units is split.
        const qsizetype head = UnicodeText::graphemeSpan(text, CopyableTextContent::longestShownLine).end;
        m_textView->setContent(text.left(head), {}, ThemeColor::red);
        // The worker gets copies of the text and font, and the thread is read here at capture, so
        // it touches nothing of the widget.
        m_preparation.run(
            pool,
            [text, font, viewThread = thread()] {
                return PlainTextCopyingTextView::preparedDocument(text, font, viewThread);
            },
            [this](PlainTextCopyingTextView::PreparedDocument document) {
                // Cleared before the content is set, so showsWholeText is already true for
                // whatever reacts to the new document, such as the height callback.
                m_preparing = false;
                m_textView->setPreparedContent(std::move(document), {}, ThemeColor::red);
            });
    } else {
        m_textView->setContent(text, {}, ThemeColor::red);
    }
    // No height has been stored yet, so m_measuredTextHeight is 0 and this is the estimate.
    m_textView->setFixedHeight(int(errorBlockHeight()));
    m_textView->setOnHeightChange(
        [this](double height) {
            // Stored first, because errorBlockHeight reads it in the next step.
            m_measuredTextHeight = height;
            m_textView->setFixedHeight(int(errorBlockHeight()));
        },
        double(CopyableTextContent::errorBlockMaxLines) * m_lineHeight);
    boxLayout->addWidget(m_textView);
    // The ring goes round the box, in the margin beside the text, never over its letters.
    FocusVisibility::showRing(box, m_textView, 6);
    layout->addWidget(box);
}

double SelectableErrorTextBlock::errorBlockHeight() const
{
    // Works from the whole text, also while the view holds only its first part.
    return CopyableTextContent::errorBlockHeight(m_text, m_measuredTextHeight, m_lineHeight);
}
