/*
 * Shows prepared text in a read-only view inside a rounded box, and sizes the view from an
 * estimated line count and the height the view reports. Each new text goes through setContent(),
 * which replaces the content, resets the measurement and updates the button and height. showAll()
 * prepares the whole text, on a pool if there is one, and showWhole() then swaps it in. A version
 * counter shared by these methods discards a whole text that was prepared for content since
 * replaced.
 */
#include "Views/RunHistory/CopyableTextBlock.h"

#include "Views/Controls/CopyFeedbackButton.h"
#include "Views/Controls/SymbolPushButton.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Presenters/Pasteboard.h"
#include "Views/RunHistory/PlainTextCopyingTextView.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"

#include <QHBoxLayout>
#include <QThreadPool>
#include <QVBoxLayout>

// The delegated constructor builds the widgets around empty content first, because setText() needs
// m_options and the child widgets. The content version has therefore already been raised twice
// when this constructor ends.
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

    // Without a header no copy button is created, and copyButton() returns null.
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
        // Only a block whose title equals this constant exactly gets the subtitle.
        if (options.title == QLatin1String(rawResponseTitle)) {
            auto *subtitle = new ThemedLabel(QStringLiteral("The full response returned by the model."),
                                             ThemeColor::secondaryLabel, this);
            subtitle->setObjectName(QStringLiteral("textBlockSubtitle"));
            subtitle->setFont(Theme::font(TextStyle::caption));
            titles->addWidget(subtitle);
        }
        header->addLayout(titles);
        header->addStretch(1);
        // The action must report through done whether the copy succeeded, either before it returns
        // or later from the pool's result.
        m_copyButton = new CopyFeedbackButton(
            QStringLiteral("Copy ") + options.title, QStringLiteral("Copied ") + options.title,
            CopyFeedbackButton::DeferredCopyAction([this](std::function<void(bool)> done) {
                // A long JSON response's copy is its pretty form, which takes longer to make than a
                // turn may last: made on the pool, copied when it comes back.
                if (m_content.isFirstPart && m_content.awaitsPreparation && m_options.pool) {
                    // The job works on its own copies of the content and render mode, so a
                    // setText() in the meantime neither disturbs it nor changes what is copied:
                    // the text current at the click.
                    m_copyPreparation.run(
                        *m_options.pool,
                        [content = m_content, mode = m_options.renderMode] {
                            // Only copyText is used, so the line count is asked for with the
                            // smallest limit, 1.
                            return CopyableTextContent::wholeContent(content, mode, 1).copyText;
                        },
                        [done = std::move(done)](QString text) { done(copyStringToPasteboard(text)); });
                    return;
                }
                // All other content is copied before the action returns, as is a long response
                // when no pool was given.
                done(copyStringToPasteboard(
                    CopyableTextContent::wholeContent(m_content, m_options.renderMode, 1).copyText));
            }),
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
    // The ring goes round the box, in the margin beside the text, never over its letters.
    FocusVisibility::showRing(box, m_textView, 8);
    layout->addWidget(box);

    auto *showAll = new SymbolPushButton(QStringLiteral("Show All"), QStringLiteral("chevron.down"), this);
    showAll->setObjectName(QStringLiteral("textBlockShowAllButton"));
    Accessibility::setLabel(showAll, QStringLiteral("Show all of ") + options.title);
    Accessibility::setHint(showAll, QStringLiteral("Shows the whole text in place of its first part"));
    connect(showAll, &QAbstractButton::clicked, this, &CopyableTextBlock::showAll);
    layout->addWidget(showAll, 0, Qt::AlignLeft);
    m_showAllButton = showAll;

    // Without a row limit the box keeps its fixed height and the text's height does not matter.
    m_textView->setOnHeightChange([this](double height) { setMeasuredTextHeight(height); },
                                  options.maxRows ? *options.maxRows * m_lineHeight : 0);
    // This comes last because it uses the text view and the Show All button, and the height
    // callback should be in place before the view receives its text.
    setContent(content);
}

void CopyableTextBlock::setText(const QString &text)
{
    // The line estimate sizes the box only up to its row limit (without one, not at all).
    setContent(CopyableTextContent::preparedContent(
        text, m_options.renderMode, m_options.allowsPreviewTruncation, m_options.maxRows.value_or(1)));
}

namespace {

// The runs count only when the content is marked as colored; otherwise the view gets an empty
// list, whatever colorRuns holds.
QList<CopyableTextContent::ColorRange> colorRunsOf(const CopyableTextContent::PreparedTextContent &content)
{
    return content.colored ? content.colorRuns : QList<CopyableTextContent::ColorRange>{};
}

} // namespace

void CopyableTextBlock::setContent(const CopyableTextContent::PreparedTextContent &content)
{
    // Raising the version makes a whole text still being prepared for the previous content stale.
    ++m_contentVersion;
    // Clearing the flag lets Show All start for the new text even while an older job is still
    // running.
    m_preparingWhole = false;
    m_content = content;
    // Reset before the view takes the text, so that a height reported while it does so is not
    // overwritten.
    m_measuredTextHeight = 0;
    m_textView->setContent(m_content.shownText, colorRunsOf(m_content));
    contentShown();
}

// Expects m_content to be replaced already, since both the button's visibility and the height are
// derived from it.
void CopyableTextBlock::contentShown()
{
    m_showAllButton->setVisible(m_content.isFirstPart);
    applyHeight();
}

void CopyableTextBlock::showAll()
{
    // Further clicks while a job is running are ignored, as are calls when the whole text is
    // already shown.
    if (!m_content.isFirstPart || m_preparingWhole)
        return;
    m_preparingWhole = true;
    // A 5 MB text takes longer to pretty-print, count and split into paragraphs than a turn of the
    // event loop may last, so all of that happens on the pool; the editor then lays out only
    // what it shows.
    // Nor is a 5 MB text walked line by line for it.
    auto prepare = [content = m_content, mode = m_options.renderMode, font = m_textView->font(),
                    viewThread = thread(), linesThatMatter = qsizetype(m_options.maxRows.value_or(1))] {
        // This may run on a pool thread, so it uses only captured values. The font and the thread
        // are read from the widgets beforehand, on the calling thread.
        CopyableTextContent::PreparedTextContent whole =
            CopyableTextContent::wholeContent(content, mode, linesThatMatter);
        auto document = PlainTextCopyingTextView::preparedDocument(whole.shownText, font, viewThread);
        return WholeText{std::move(whole), std::move(document)};
    };
    // If the version was 2 at the click and setText() has since made it 3, the result is dropped.
    // Nothing stays blocked, because setContent() has already cleared m_preparingWhole.
    auto show = [this, version = m_contentVersion](WholeText whole) {
        if (version == m_contentVersion)
            showWhole(std::move(whole));
    };
    // Without a pool both steps run right here, and the caller waits until the whole text is
    // shown.
    if (m_options.pool)
        m_preparation.run(*m_options.pool, std::move(prepare), std::move(show));
    else
        show(prepare());
}

void CopyableTextBlock::showWhole(WholeText whole)
{
    ++m_contentVersion;
    m_preparingWhole = false;
    m_content = std::move(whole.content);
    m_measuredTextHeight = 0;
    // The colors come from m_content, which must already hold the whole text, because its ranges
    // refer to that text and not to the first part.
    m_textView->setPreparedContent(std::move(whole.document), colorRunsOf(m_content));
    // The button goes: the keyboard goes on in the text it opened.
    const bool hadFocus = m_showAllButton->hasFocus();
    // This can hide the button, and a hidden widget loses the focus, so the focus had to be
    // checked before this call.
    contentShown();
    if (hadFocus)
        m_textView->setFocus(Qt::OtherFocusReason);
}

double CopyableTextBlock::visibleTextHeight() const
{
    // Both the estimate and the measurement are passed on; the measurement is 0 until the view has
    // reported a height for the current content.
    return CopyableTextContent::visibleTextHeight(m_content.estimatedLineCount, m_measuredTextHeight,
                                                  m_lineHeight, m_options.maxRows, m_options.maxHeight);
}

void CopyableTextBlock::setMeasuredTextHeight(double height)
{
    // Applying a height can make the view lay out again and report once more; stopping at an equal
    // value ends that cycle.
    if (height == m_measuredTextHeight)
        return;
    m_measuredTextHeight = height;
    applyHeight();
}

void CopyableTextBlock::applyHeight()
{
    // The conversion drops the fraction: 57.6 becomes 57.
    m_textView->setFixedHeight(int(visibleTextHeight()));
}
