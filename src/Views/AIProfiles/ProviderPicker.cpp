/*
 * Draws the provider menu's closed card, its rows and the logo tile that both of them contain.
 * Each widget builds its content once in its constructor from the backend it is given, so showing
 * another choice takes a new widget. Colours painted here are looked up on each paint instead of
 * being stored. The highlight of a row comes from outside, through a dynamic property that its
 * paintEvent reads.
 */
#include "Views/AIProfiles/ProviderPicker.h"

#include "Views/AIProfiles/AIProfileFormText.h"
#include "Views/Controls/CapsuleBadge.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/PromptAppearance.h"
#include "Views/Style/ProviderLogos.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace {

} // namespace

// ---- BackendLogoView ---------------------------------------------------------------------------

BackendLogoView::BackendLogoView(AIBackend backend, qreal size, QWidget *parent, const Loader &loader)
    : QWidget(parent), m_backend(backend), m_size(size),
      m_image(loader ? loader(backend) : loadLogoImageResource(backend))
{
    // The call reaches this class's own sizeHint, since virtual calls in a constructor go no
    // further down, and m_size is already set by the initialiser list.
    setFixedSize(sizeHint());
    // The logo is decoration for a screen reader: the title beside it already names the backend.
    Accessibility::setHidden(this);
}

// An empty result is kept as it is and makes paintEvent draw the fallback symbol, so a missing
// image needs no handling by the caller.
std::optional<QImage> BackendLogoView::loadLogoImageResource(AIBackend backend)
{
    const ProviderLogos::LogoFile file = ProviderLogos::logoFile(backend);
    return ProviderLogos::loadBundleImage(file.name, QStringLiteral("png"), file.subdirectory);
}

// The smaller of the two scales wins, so the image keeps its proportions and touches the box on
// its longer side. For a tile of 52 the inset is 9.36 and the box 33.28; a 200 x 100 image is
// scaled by 0.1664 to 33.28 x 16.64 and placed at (9.36, 17.68).
QRectF BackendLogoView::logoRect(qreal size, const QSizeF &imageSize)
{
    const qreal inset = std::max(size * 0.18, 3.0);
    const qreal box = size - 2 * inset;
    // Keeps the divisions below away from zero. A tile of 6 or less also ends here, because the 3
    // px inset on both sides leaves no box.
    if (imageSize.width() <= 0 || imageSize.height() <= 0 || box <= 0)
        return {};
    const qreal scale = std::min(box / imageSize.width(), box / imageSize.height());
    const qreal width = imageSize.width() * scale;
    const qreal height = imageSize.height() * scale;
    return {(size - width) * 0.5, (size - height) * 0.5, width, height};
}

ThemeColor BackendLogoView::fallbackColor(AIBackend backend)
{
    // There is no default label, so a compiler that checks enum switches can point out a backend
    // added later; until it has a case, it gets teal.
    switch (backend) {
    case AIBackend::claudeCLI:
        return ThemeColor::orange;
    case AIBackend::codexCLI:
        return ThemeColor::green;
    case AIBackend::geminiCLI:
        return ThemeColor::blue;
    case AIBackend::opencodeCLI:
        return ThemeColor::purple;
    case AIBackend::openAICompatibleAPI:
        break;
    }
    return ThemeColor::teal;
}

QSize BackendLogoView::sizeHint() const
{
    // Rounded up so that a fractional tile is not cut off at its right and bottom edges: 26.5
    // gives a widget of 27.
    const int side = qCeil(m_size);
    return {side, side};
}

void BackendLogoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF tile(0, 0, m_size, m_size);
    // Whatever follows, logo or symbol, stays within the tile's rounded corners.
    painter.setClipPath(continuousRoundedRect(tile, 6));
    painter.setPen(Qt::NoPen);
    if (m_image) {
        painter.setBrush(Theme::colorFor(this, ThemeColor::controlBackground));
        painter.drawPath(continuousRoundedRect(tile, 6));
        // Only the proportions count in logoRect, so a high-density image lands on the same
        // rectangle as a plain one.
        const QSizeF logical = m_image->deviceIndependentSize();
        painter.drawImage(logoRect(m_size, logical), *m_image);
        return;
    }
    const QColor tint = Theme::colorFor(this, fallbackColor(m_backend));
    painter.setBrush(Theme::faded(tint, 0.12));
    painter.drawPath(continuousRoundedRect(tile, 6));
    // The symbol is centred by the side of its whole box, which boxSize derives from the symbol's
    // size of 46 % of the tile.
    const qreal box = Symbols::boxSize(m_size * 0.46);
    Symbols::paint(painter, QRectF((m_size - box) / 2, (m_size - box) / 2, box, box), QStringLiteral("cube"),
                   tint, SymbolWeight::semibold);
}

// ---- BackendDropdownLabel ----------------------------------------------------------------------

BackendDropdownLabel::BackendDropdownLabel(std::optional<AIBackend> backend, QWidget *parent)
    : QWidget(parent), m_backend(backend)
{
    // A minimum instead of a fixed height, so wrapped texts can push the card taller. The 52 px
    // tile and the 13 px margins above and below it add up to exactly these 78 px.
    setMinimumHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(15, 13, 15, 13);
    row->setSpacing(15);
    if (backend) {
        row->addWidget(new BackendLogoView(*backend, 52, this), 0, Qt::AlignVCenter);
    } else {
        // As large as the logo tile, so the texts start at the same place before and after a
        // choice.
        auto *tile = new QWidget(this);
        tile->setFixedSize(52, 52);
        auto *tileLayout = new QHBoxLayout(tile);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        tileLayout->addWidget(new SymbolView(QStringLiteral("cpu"), 23, SymbolWeight::semibold,
                                             ThemeColor::secondaryLabel, tile),
                              0, Qt::AlignCenter);
        // paintEvent finds the tile by this name to fill its background. If the two names differ,
        // the fill silently disappears.
        tile->setObjectName(QStringLiteral("providerPlaceholderTile"));
        row->addWidget(tile, 0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    const QString title = backend ? AIProfileFormText::providerLabelTitle(*backend)
                                  : AIProfileFormText::providerPlaceholderTitle;
    // The card is as wide as the form: at its narrowest the texts wrap and the card grows taller.
    // Only a text longer than its lines is cut, after a whole word, and told whole in a tooltip.
    ElidedLabel::Options cut = ElidedLabel::detailText(Qt::ElideRight);
    cut.lines = ElidedLabel::Lines::wrapped;
    cut.maximumLines = 3;
    cut.wordEnds = true;
    // The title shrinks a little before it wraps.
    ElidedLabel::Options titleOptions = ElidedLabel::fitted(2, 0.72);
    titleOptions.toolTip = ElidedLabel::ToolTip::whenCut;
    titleOptions.wordEnds = true;
    m_title = new ElidedLabel(title, Theme::font(21, QFont::DemiBold), ThemeColor::label, titleOptions, this);
    m_title->setObjectName(QStringLiteral("providerLabelTitle"));
    // As tall as its lines at its width: a height fixed at one line would cut off the next.
    m_title->setSizePolicy(m_title->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    // The stretch gives the title all the width that the badge leaves over.
    titleRow->addWidget(m_title, 1);
    if (backend)
        titleRow->addWidget(new CapsuleBadge(AIProfileFormText::providerBadge(*backend),
                                             Theme::font(10, QFont::Bold), QSize(12, 6), this),
                            0, Qt::AlignVCenter);
    texts->addLayout(titleRow);
    auto *subtitle = new ElidedLabel(backend ? AIProfileFormText::providerSubtitle(*backend)
                                             : AIProfileFormText::providerPlaceholderSubtitle,
                                     Theme::font(13, QFont::Normal), ThemeColor::secondaryLabel, cut, this);
    subtitle->setObjectName(QStringLiteral("providerLabelSubtitle"));
    // The same policy as the title's, for the same reason: the subtitle may take up to three
    // lines.
    subtitle->setSizePolicy(subtitle->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("chevron.up.chevron.down"), 14, SymbolWeight::semibold,
                                  ThemeColor::secondaryLabel, this),
                   0, Qt::AlignVCenter);
    // Mouse events pass through the card and its children to the widget beneath, so the card
    // itself never reacts to a click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString BackendDropdownLabel::title() const
{
    return m_title->text();
}

void BackendDropdownLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Theme::colorFor(this, ThemeColor::accent);
    // A 1 px line is centred on its path. Moving the path in by half a pixel keeps the whole
    // border inside the widget and on full pixels: a card 300 wide is outlined from 0.5 to 299.5.
    const QPainterPath box = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
    painter.fillPath(box, Theme::faded(accent, 0.08));
    painter.setPen(QPen(Theme::faded(accent, 0.24), 1));
    painter.drawPath(box);
    // Present only before a choice. The tile is a direct child, so its geometry is already in this
    // widget's coordinates, and since a parent paints before its children, the fill ends up behind
    // the symbol.
    if (QWidget *tile = findChild<QWidget *>(QStringLiteral("providerPlaceholderTile"))) {
        const QColor secondary = Theme::colorFor(this, ThemeColor::secondaryLabel);
        painter.fillPath(continuousRoundedRect(QRectF(tile->geometry()), 6), Theme::faded(secondary, 0.12));
    }
}

// ---- BackendMenuRow ----------------------------------------------------------------------------

BackendMenuRow::BackendMenuRow(AIBackend backend, bool isSelected, QWidget *parent)
    : QWidget(parent), m_backend(backend), m_selected(isSelected)
{
    // The 27 px logo and the 4 px margins need 35 px, so the minimum height of 38 leaves the logo
    // a little room.
    setMinimumSize(256, 38);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(11);
    row->addWidget(new BackendLogoView(backend, 27, this), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ThemedLabel(AIProfileFormText::providerMenuTitle(backend), ThemeColor::label, this);
    title->setFont(Theme::font(14, QFont::DemiBold));
    auto *subtitle =
        new ThemedLabel(AIProfileFormText::providerSubtitle(backend), ThemeColor::secondaryLabel, this);
    subtitle->setFont(Theme::font(10, QFont::Normal));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    // The mark exists only in a row built as selected. Nothing here adds or removes it later, so a
    // changed selection needs new rows.
    if (isSelected) {
        auto *check =
            new SymbolView(QStringLiteral("checkmark"), 12, SymbolWeight::semibold, ThemeColor::accent, this);
        check->setObjectName(QStringLiteral("providerCheckmark"));
        row->addWidget(check, 0, Qt::AlignVCenter);
    }
    // The row is described as one element: its title as the name, and the selected state in place
    // of the drawn check mark.
    Accessibility::setLabel(this, AIProfileFormText::providerMenuTitle(backend));
    Accessibility::setSelected(this, isSelected);
}

// An unset property reads as false, so a new row starts without a highlight. Changing a dynamic
// property does not repaint a widget by itself; whoever sets it must also call update().
void BackendMenuRow::paintEvent(QPaintEvent *)
{
    // The menu's highlight: the row under the mouse or the keyboard's current row.
    if (!property("highlighted").toBool())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The side inset of 3 px and the 1 px above and below keep the highlights of neighbouring rows
    // apart.
    painter.fillPath(continuousRoundedRect(QRectF(rect()).adjusted(3, 1, -3, -1), 6),
                     Theme::faded(Theme::colorFor(this, ThemeColor::accent), 0.14));
}
