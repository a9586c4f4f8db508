#include "Views/Prompts/PromptRow.h"

#include "Utilities/ShownText.h"
#include "Utilities/UnicodeText.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/NewPromptGhostRow.h"
#include "Views/Controls/ProjectAvatarView.h"
#include "Views/Controls/PromptAvatarView.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/PromptAppearance.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

// The new-prompt row above the list lines up with the rows under it.
static_assert(PromptRow::horizontalPadding == NewPromptGhostRow::horizontalPadding &&
              PromptRow::verticalPadding == NewPromptGhostRow::verticalPadding &&
              PromptRow::spacing == NewPromptGhostRow::spacing);

namespace {

QFont nameFont()
{
    return Theme::font(13, QFont::DemiBold);
}

// The captions' small style; caption 2 is the same size as caption in the text-style table.
QFont captionFont()
{
    return Theme::font(TextStyle::caption);
}

} // namespace

// The project's name on a faint capsule.
class PromptRowBadge final : public QWidget {
public:
    static constexpr int horizontalPadding = 6;
    // As tall as the detail line it sits on, so the row keeps its height.
    static constexpr int verticalPadding = 0;

    explicit PromptRowBadge(QWidget *parent) : QWidget(parent)
    {
        setFont(captionFont());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        m_text = ElidedLabel::firstLine(text);
        updateGeometry();
        update();
    }
    void setColor(const std::optional<QColor> &color)
    {
        m_color = color;
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // A long project name is cut rather than taking the row.
        const int textWidth = qMin(int(std::ceil(metrics.horizontalAdvance(m_text))) + 1, 160);
        return {textWidth + 2 * horizontalPadding, int(std::ceil(metrics.height())) + 2 * verticalPadding};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = m_color.value_or(Theme::colorFor(this, ThemeColor::secondaryLabel));
        const QRectF capsule = QRectF(rect());
        if (m_color) {
            // On the selection, outlined as the other lists' badges are: a light fill would
            // lighten the selection under the white text below 4.5:1.
            painter.setPen(QPen(*m_color, 1));
            painter.setBrush(Qt::NoBrush);
            const QRectF outline = capsule.adjusted(0.5, 0.5, -0.5, -0.5);
            painter.drawRoundedRect(outline, outline.height() / 2, outline.height() / 2);
        } else {
            QColor fill = Theme::colorFor(this, ThemeColor::secondaryLabel);
            fill.setAlphaF(fill.alphaF() * 0.12f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        }
        painter.setPen(secondary);
        const QRect textRect =
            rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(m_text, Qt::ElideRight, textRect.width()));
    }

private:
    QString m_text;
    std::optional<QColor> m_color;
};

PromptRow::PromptRow(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    row->setSpacing(spacing);

    m_projectAvatar = new ProjectAvatarView(Project(), avatarSize, this);
    m_genericAvatar = new PromptAvatarView(avatarSize, this);
    Accessibility::setHidden(m_projectAvatar);
    Accessibility::setHidden(m_genericAvatar);
    row->addWidget(m_projectAvatar);
    row->addWidget(m_genericAvatar);

    // The name has its line to itself but for the pin at its end, so pins line up from row to
    // row; the project's badge shares the detail line, which gives way to it.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(spacing);
    m_name = new ElidedLabel(QString(), nameFont(), ThemeColor::label, ElidedLabel::rowText(), this);
    nameLine->addWidget(m_name, 1);
    // The pin follows the label colour rather than fixed black, so it stays visible in dark mode.
    m_pin = new SymbolView(QStringLiteral("pin.fill"), captionFont().pixelSize(), SymbolWeight::regular,
                           ThemeColor::label, this);
    nameLine->addWidget(m_pin);
    texts->addLayout(nameLine);
    auto *detailLine = new QHBoxLayout;
    detailLine->setSpacing(spacing);
    m_detail =
        new ElidedLabel(QString(), captionFont(), ThemeColor::secondaryLabel, ElidedLabel::rowText(), this);
    detailLine->addWidget(m_detail, 1);
    m_badge = new PromptRowBadge(this);
    detailLine->addWidget(m_badge);
    texts->addLayout(detailLine);
    row->addLayout(texts, 1);

    for (QWidget *child :
         {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_detail), static_cast<QWidget *>(m_badge)})
        Accessibility::setHidden(child);
    Accessibility::setHint(this, PromptRowContent::accessibilityHint());
    setContent(Content());
}

int PromptRow::rowHeight()
{
    const int texts = QFontMetrics(nameFont()).height() + 2 + QFontMetrics(captionFont()).height();
    return qMax(int(avatarSize), texts) + 2 * verticalPadding;
}

PromptRow::Avatar PromptRow::shownAvatar() const
{
    if (!m_projectAvatar->isHidden())
        return Avatar::project;
    if (!m_genericAvatar->isHidden())
        return Avatar::generic;
    return Avatar::none;
}

void PromptRow::setContent(const Content &content)
{
    m_content = content;
    const Avatar avatar = PromptRowContent::avatarKind(content);
    if (content.project)
        m_projectAvatar->setProject(*content.project);
    m_projectAvatar->setVisible(avatar == Avatar::project);
    m_genericAvatar->setVisible(avatar == Avatar::generic);
    // Names may come from a package: their direction controls are shown, not obeyed.
    m_name->setText(ShownText::shortened(content.prompt.name));
    m_detail->setText(PromptRowContent::detailText(content.prompt));
    m_pin->setVisible(content.prompt.isPinned);
    static_cast<PromptRowBadge *>(m_badge)->setText(ShownText::shortened(content.projectName));
    m_badge->setVisible(content.showsProjectName);
    Accessibility::setLabel(this, PromptRowContent::accessibilityLabelText(content));
}

void PromptRow::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    const std::optional<QColor> text =
        highlighted ? std::optional<QColor>(palette().color(QPalette::HighlightedText)) : std::nullopt;
    m_name->setColor(text);
    m_detail->setColor(text);
    m_pin->setColor(text);
    static_cast<PromptRowBadge *>(m_badge)->setColor(text);
}
