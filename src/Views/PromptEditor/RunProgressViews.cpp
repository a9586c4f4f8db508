/*
 * Draws the states of a run inside the editor: a running row with a Stop button, a card for output
 * and a card for an error. The views hold no run logic: text comes in through setOutput and
 * setError, and clicks on Stop and Open AI Profiles leave as signals for the owner. Both cards
 * place their text in the same tinted panel and monospaced font. The output card also sizes its
 * text view to the content, up to a limit, and does so again whenever its width may have changed.
 */
#include "Views/PromptEditor/RunProgressViews.h"

#include "Views/Controls/ActivityIndicator.h"
#include "Views/Controls/CopyFeedbackButton.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Presenters/Pasteboard.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/ReadableColors.h"
#include "Views/Style/SchemeFollower.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Used for the panel's margins and again in fitHeight, which takes it off twice, so the limit
// there covers the panel and not just the text.
constexpr int panelPadding = 10;
constexpr qreal panelRadius = 8;

// Matches the body style's size. QFont::pixelSize gives -1 for a font sized in points, so this
// relies on the theme sizing its fonts in pixels.
QFont monospacedBody()
{
    return Theme::monospacedFont(Theme::font(TextStyle::body).pixelSize());
}

ThemedLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new ThemedLabel(text, ThemeColor::secondaryLabel, parent);
    label->setFont(Theme::font(TextStyle::caption));
    return label;
}

// A rounded panel in a tint at a low opacity, padded 10 around its one child.
class TintedPanel final : public QWidget {
public:
    // Installs an empty padded layout; the creator adds the child through layout().
    TintedPanel(ThemeColor tint, qreal opacity, QWidget *parent)
        : QWidget(parent), m_tint(tint), m_opacity(opacity)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(panelPadding, panelPadding, panelPadding, panelPadding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::colorFor(this, m_tint);
        // The opacity replaces the colour's alpha, so a tint that is itself translucent still ends
        // at exactly this value.
        fill.setAlphaF(float(m_opacity));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), panelRadius, panelRadius);
    }

private:
    ThemeColor m_tint;
    qreal m_opacity;
};

} // namespace

// ---- Stop ---------------------------------------------------------------------------------------

StopRunButton::StopRunButton(QWidget *parent) : ReturnKeyButton(parent)
{
    setObjectName(QStringLiteral("stopRunsButton"));
    setText(QStringLiteral("Stop"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(13, QFont::Medium));
    Symbols::tag(this, QStringLiteral("stop.fill"));
    Accessibility::setLabel(this, QStringLiteral("Stop"));
}

// Adds up the same pieces paintEvent lays out: margin 12, symbol box, gap 5, text, margin 12. With
// a box of 14 and text 28 wide that is 12 + 14 + 5 + 28 + 12 = 71. Change the two methods
// together, or the text will be cut or sit off balance.
QSize StopRunButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {12 + int(Symbols::boxSize(11)) + 5 + metrics.horizontalAdvance(text()) + 12, 24};
}

// Paints the whole button itself: fill, symbol, text, then the focus ring. The ring comes last so
// the fill cannot cover it.
void StopRunButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The symbol and the text are painted white, so the theme's red first goes through
    // ReadableColors. While pressed, darker(115) divides the brightness by 1.15, so a value of 230
    // becomes 200.
    QColor fill = ReadableColors::fill(Theme::colorFor(this, ThemeColor::red));
    if (isDown())
        fill = fill.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    const qreal box = Symbols::boxSize(11);
    // Centred by height: a box of 14 in a button 24 high starts at 5.
    const QRectF symbol(12, (height() - box) / 2, box, box);
    Symbols::paint(painter, symbol, QStringLiteral("stop.fill"), Qt::white, SymbolWeight::semibold);
    painter.setPen(Qt::white);
    painter.setFont(font());
    // The text starts 5 after the symbol's right edge, at 31 for a box of 14, and its area runs to
    // the button's edge; the trailing margin comes from sizeHint.
    painter.drawText(QRectF(symbol.right() + 5, 0, width() - symbol.right() - 5, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    FocusVisibility::paintRing(painter, this, QRectF(rect()), 7);
}

// ---- Running row --------------------------------------------------------------------------------

RunningStatusRow::RunningStatusRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("runningStatusRow"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_spinner = new ActivityIndicator(16, this);
    m_spinner->setObjectName(QStringLiteral("runningSpinner"));
    Accessibility::setLabel(m_spinner, QStringLiteral("Running prompt"));
    auto *text = new ThemedLabel(QStringLiteral("Running\u2026"), ThemeColor::secondaryLabel, this);
    text->setObjectName(QStringLiteral("runningLabel"));
    text->setFont(Theme::font(TextStyle::body));
    m_stop = new StopRunButton(this);
    // The row only passes the click on. Stopping the runs is up to whoever is connected to
    // stopRequested.
    connect(m_stop, &QAbstractButton::clicked, this, &RunningStatusRow::stopRequested);
    layout->addWidget(m_spinner, 0, Qt::AlignVCenter);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    layout->addWidget(m_stop, 0, Qt::AlignVCenter);
    // The trailing stretch takes the spare width, keeping spinner, text and button together at the
    // leading edge.
    layout->addStretch(1);
}

// ---- Output -------------------------------------------------------------------------------------

InlineOutputCard::InlineOutputCard(AccessibilityAnnouncer &announcer, const Motion *motion, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inlineOutputCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(captionLabel(QStringLiteral("Output"), this), 0, Qt::AlignVCenter);
    header->addStretch(1);
    // The function reads m_output when the button is pressed, so it copies the latest output
    // exactly as given. Text read back from the editor could differ, for example in its line
    // endings.
    m_copy = new CopyFeedbackButton(
        QStringLiteral("Copy output"), QStringLiteral("Copied output"),
        [this] { return copyStringToPasteboard(m_output); }, announcer, motion, this);
    m_copy->setObjectName(QStringLiteral("copyOutputButton"));
    m_copy->setSymbolFont(Theme::font(TextStyle::caption).pixelSize(), SymbolWeight::regular);
    // The button is handed a resolved colour, which does not change with the scheme by itself.
    m_copy->setDefaultForeground(Theme::colorFor(this, ThemeColor::label));
    // The copy symbol is drawn in the primary colour of the current scheme.
    SchemeFollower::follow(
        this, [this] { m_copy->setDefaultForeground(Theme::colorFor(this, ThemeColor::label)); });
    header->addWidget(m_copy, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    auto *panel = new TintedPanel(ThemeColor::secondaryLabel, 0.07, this);
    m_text = new QPlainTextEdit(panel);
    m_text->setObjectName(QStringLiteral("inlineOutputText"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFont(monospacedBody());
    // Long lines wrap at the view's width instead of scrolling sideways, so the height needed
    // depends on the width.
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // fitHeight counts only lines and a small allowance, so a document margin would take room it
    // does not reckon with.
    m_text->document()->setDocumentMargin(0);
    // The panel behind it shows through.
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setAutoFillBackground(false);
    m_text->setBackgroundVisible(false);
    Accessibility::setLabel(m_text, QStringLiteral("Output"));
    panel->layout()->addWidget(m_text);
    layout->addWidget(panel);
}

// Replaces the earlier output, both the copy kept for the pasteboard and the text shown, then fits
// the height to the new text.
void InlineOutputCard::setOutput(const QString &output)
{
    m_output = output;
    m_text->setPlainText(output);
    fitHeight();
}

void InlineOutputCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width changes where lines wrap and so how many there are.
    fitHeight();
}

void InlineOutputCard::fitHeight()
{
    // The document's height is in lines once laid out at the view's width.
    const qreal lines = m_text->document()->size().height();
    // Turns lines into pixels with 4 to spare: 3 lines at a spacing of 17 give 51 + 4 = 55.
    const int content = int(std::ceil(lines * m_text->fontMetrics().lineSpacing())) + 4;
    // At least one line stays visible even for empty output, 21 pixels at that spacing. Text above
    // the upper limit scrolls inside the view.
    m_text->setFixedHeight(
        qBound(m_text->fontMetrics().lineSpacing() + 4, content, maximumTextHeight - 2 * panelPadding));
}

// ---- Error --------------------------------------------------------------------------------------

InlineErrorCard::InlineErrorCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("inlineErrorCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(captionLabel(QStringLiteral("Error"), this));
    auto *panel = new TintedPanel(ThemeColor::red, 0.06, this);
    m_message = new ThemedLabel(QString(), ThemeColor::red, panel);
    m_message->setObjectName(QStringLiteral("inlineErrorText"));
    m_message->setFont(monospacedBody());
    m_message->setWordWrap(true);
    // Error text may contain angle brackets or tags, which have to appear as written.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setTextInteractionFlags(Qt::NoTextInteraction);
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    panel->layout()->addWidget(m_message);
    layout->addWidget(panel);
    m_aiProfiles = new QPushButton(QStringLiteral("Open AI Profiles"), this);
    m_aiProfiles->setObjectName(QStringLiteral("openAIProfilesButton"));
    Accessibility::setLabel(m_aiProfiles, QStringLiteral("Open AI Profiles"));
    // Hidden until setError says that the error offers it.
    m_aiProfiles->setVisible(false);
    connect(m_aiProfiles, &QPushButton::clicked, this, &InlineErrorCard::aiProfilesRequested);
    layout->addWidget(m_aiProfiles, 0, Qt::AlignLeft);
}

// Sets the button's visibility on every call, so one offered for an earlier error disappears when
// the next does not ask for it. The accessible label is renewed along with the text, or a screen
// reader would keep reading the old error.
void InlineErrorCard::setError(const QString &error, bool offersAIProfiles)
{
    m_message->setText(error);
    Accessibility::setLabel(m_message, error);
    m_aiProfiles->setVisible(offersAIProfiles);
}
