/*
 * Builds a faded placeholder row that invites the user to make a new prompt: a dashed tile with a
 * plus, then a title over a caption. The first constructor supplies the standard prompt texts and
 * the second does all the work, so a caller can give other words. To a screen reader the whole row
 * is one element.
 */
#include "Views/Controls/NewPromptGhostRow.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/NewPromptRowTexts.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/PromptAppearance.h"
#include "Views/Style/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A rounded square outlined inside its bounds by a 1-px dash (4 drawn, 3 apart), with a plus.
class DashedTile final : public QWidget {
public:
    explicit DashedTile(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(int(NewPromptGhostRow::tileSize), int(NewPromptGhostRow::tileSize));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolView(QStringLiteral("plus"), 13, SymbolWeight::semibold,
                                         ThemeColor::secondaryLabel, this),
                          0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Theme::colorFor(this, ThemeColor::tertiaryLabel), 1.0);
        // Dash lengths are in units of the pen's width, so they equal pixels only while the pen is
        // 1.0 wide.
        pen.setDashPattern({4.0, 3.0});
        pen.setDashOffset(0);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Half the line inside the bounds on each side, so the whole stroke stays within them.
        const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The path lies half a pixel inside the bounds, so its radius shrinks by the same 0.5; the
        // stroke's outer edge then keeps the full tileCornerRadius.
        painter.drawPath(continuousRoundedRect(inside, NewPromptGhostRow::tileCornerRadius - 0.5));
    }
};

} // namespace

NewPromptGhostRow::NewPromptGhostRow(QWidget *parent)
    : NewPromptGhostRow(Texts{NewPromptRowTexts::title(), NewPromptRowTexts::caption(),
                              NewPromptRowTexts::accessibilityLabel(),
                              NewPromptRowTexts::accessibilityHint()},
                        parent)
{
}

NewPromptGhostRow::NewPromptGhostRow(const Texts &words, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    row->setSpacing(spacing);
    m_tile = new DashedTile(this);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *heading = new ElidedLabel(QString(), Theme::font(13, QFont::DemiBold), ThemeColor::secondaryLabel,
                                    ElidedLabel::rowText(), this);
    heading->setText(words.title);
    heading->setObjectName(QStringLiteral("newPromptTitle"));
    auto *subtitle = new ElidedLabel(QString(), Theme::font(TextStyle::caption), ThemeColor::secondaryLabel,
                                     ElidedLabel::rowText(), this);
    subtitle->setText(words.caption);
    subtitle->setObjectName(QStringLiteral("newPromptCaption"));
    texts->addWidget(heading);
    texts->addWidget(subtitle);
    // The stretch gives the texts all the width the tile leaves.
    row->addLayout(texts, 1);

    // The effect fades the row together with its children, so the colours above are the ones
    // before fading. The widget owns the effect.
    auto *fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(opacity);
    setGraphicsEffect(fade);

    // The children are hidden from screen readers because the row's own label and hint speak for
    // them; otherwise the title and caption would be read as well. The casts give the braced list
    // a single element type.
    for (QWidget *child : {m_tile, static_cast<QWidget *>(heading), static_cast<QWidget *>(subtitle)})
        Accessibility::setHidden(child);
    Accessibility::setLabel(this, words.accessibilityLabel);
    Accessibility::setHint(this, words.accessibilityHint);
}
