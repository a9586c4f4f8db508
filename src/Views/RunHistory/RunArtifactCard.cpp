/*
 * Builds the whole card once, in the constructor, from top to bottom: preview, texts, action row.
 * RunArtifactPresentation decides the preview height, the badge, the detail line and which actions
 * are offered; the constructor turns those answers into child widgets. Clicks go back out through
 * the UrlOpener, directly for a link and through the presentation functions for a stored file. The
 * card keeps its own copy of the artifact and does not rebuild its widgets, so a different
 * artifact needs a new card.
 */
#include "Views/RunHistory/RunArtifactCard.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Presenters/UrlOpener.h"
#include "Views/RunHistory/RoundedSurface.h"
#include "Views/RunHistory/RunArtifactPresentation.h"
#include "Views/RunHistory/RunArtifactThumbnailView.h"
#include "Views/RunHistory/SymbolButtons.h"
#include "Views/Style/Accessibility.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QFont captionFont(QFont::Weight weight)
{
    QFont font = Theme::font(TextStyle::caption);
    font.setWeight(weight);
    return font;
}

QFont caption2Font(QFont::Weight weight = QFont::Normal)
{
    return Theme::font(9, weight);
}

} // namespace

RunArtifactCard::RunArtifactCard(const RunArtifact &artifact, UrlOpener &opener, QThreadPool &pool,
                                 QWidget *parent)
    : QWidget(parent), m_artifact(artifact)
{
    using namespace RunArtifactPresentation;
    setObjectName(QStringLiteral("artifactCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *surface = new RoundedSurface(8, {ThemeColor::secondaryLabel, 0.045}, std::nullopt, this);
    outer->addWidget(surface);
    auto *stack = new QVBoxLayout(surface);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(10);

    auto *preview = new RoundedSurface(8, {ThemeColor::secondaryLabel, 0.07},
                                       RoundedSurface::Tint{ThemeColor::secondaryLabel, 0.16}, surface);
    preview->setObjectName(QStringLiteral("artifactPreview"));
    preview->setFixedHeight(int(previewHeight(artifact.kind)));
    auto *previewLayout = new QVBoxLayout(preview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    // An image without a stored path has nothing to load, so it takes the badge branch at the
    // image height, and thumbnailView() stays null.
    if (artifact.kind == RunArtifactKind::image && artifact.storedPath) {
        m_thumbnail = new RunArtifactThumbnailView(*artifact.storedPath, pool, preview);
        previewLayout->addWidget(m_thumbnail);
    } else {
        const KindBadge badge = kindBadge(artifact.kind);
        auto *kind = new QWidget(preview);
        kind->setObjectName(QStringLiteral("artifactKindBadge"));
        auto *kindLayout = new QVBoxLayout(kind);
        kindLayout->setSpacing(8);
        kindLayout->setAlignment(Qt::AlignCenter);
        kindLayout->addWidget(new SymbolView(badge.symbolName, 24, SymbolWeight::semibold, badge.color, kind),
                              0, Qt::AlignHCenter);
        auto *name = new ThemedLabel(badge.name, ThemeColor::secondaryLabel, kind);
        name->setFont(caption2Font(QFont::DemiBold));
        kindLayout->addWidget(name, 0, Qt::AlignHCenter);
        previewLayout->addWidget(kind);
    }
    stack->addWidget(preview);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *name = new ThemedLabel(artifact.displayName, ThemeColor::label, surface);
    name->setObjectName(QStringLiteral("artifactName"));
    name->setFont(captionFont(QFont::DemiBold));
    name->setWordWrap(true);
    // Keeps a name that contains markup, such as "<b>a</b>", on screen as its literal characters.
    name->setTextFormat(Qt::PlainText);
    // Room for two wrapped lines and two spare pixels: a line spacing of 15 gives 32. Further
    // lines are cut off.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
    // Ignoring the width hint keeps a long name from widening the card; the name wraps within the
    // width the card is given.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(name);
    auto *subtitle = new ElidedLabel(artifactSubtitle(artifact), caption2Font(), ThemeColor::secondaryLabel,
                                     ElidedLabel::detailText(Qt::ElideRight), surface);
    subtitle->setObjectName(QStringLiteral("artifactSubtitle"));
    texts->addWidget(subtitle);
    stack->addLayout(texts);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    const Actions offered = RunArtifactPresentation::actions(artifact);
    const QFont actionFont = captionFont(QFont::Normal);
    if (offered.fileButtons) {
        // fileButtons is set only when storedPath holds a value, which makes this dereference
        // valid. The handlers below capture the path by value, so they don't depend on the
        // caller's artifact.
        const QString path = *artifact.storedPath;
        auto *open = new SymbolLinkButton(QStringLiteral("Open"), QStringLiteral("arrow.up.forward.square"),
                                          actionFont, surface);
        // The opener is captured by reference and must outlive the card. With the card as context
        // object, the connection ends when the card is destroyed.
        connect(open, &QAbstractButton::clicked, this, [path, &opener] { openArtifactFile(path, opener); });
        auto *folder =
            new SymbolLinkButton(QStringLiteral("Folder"), QStringLiteral("folder"), actionFont, surface);
        connect(folder, &QAbstractButton::clicked, this,
                [path, &opener] { openArtifactFolder(path, opener); });
        m_actions << open << folder;
    } else if (offered.link) {
        const QUrl link = *offered.link;
        auto *open =
            new SymbolLinkButton(QStringLiteral("Open"), QStringLiteral("link"), actionFont, surface);
        // The button reads just "Open", so the hint carries the address it leads to.
        Accessibility::setHint(open, link.toString());
        connect(open, &QAbstractButton::clicked, this, [link, &opener] { opener.openUrl(link); });
        m_actions << open;
    }
    // The list order is the order on screen and the one actionButtons() returns. The const view
    // keeps the loop from detaching the list.
    for (SymbolLinkButton *button : std::as_const(m_actions))
        row->addWidget(button);
    row->addStretch(1);
    stack->addLayout(row);
    // Takes up spare height, so the contents stay at the top when the card is made taller than
    // they need.
    stack->addStretch(1);
}
