/*
 * Builds the visible row for one snippet and, separately, the sentence a screen reader speaks for
 * it. The constructor fills the widgets once from the snippet and the count and keeps no copy of
 * either, so a changed snippet needs a new row. After that only the highlight changes, through the
 * label and icon pointers the constructor stored. The spoken text comes from a static function, so
 * a list can ask for it without having a row.
 */
#include "Views/Snippets/SnippetRow.h"

#include "Utilities/UnicodeText.h"
#include "Views/Controls/CapsuleBadge.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/SymbolTile.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>
#include <QStringList>
#include <QVBoxLayout>

SnippetRow::SnippetRow(const Snippet &snippet, qint64 usageCount, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("snippetRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(10);

    // The symbol's 30-px tile.
    auto *tile = new SymbolTile(symbolName(snippet), iconFrame, 13, SymbolWeight::regular, this);
    // The tile holds the symbol; the row keeps a pointer to it so that setHighlighted() can
    // recolour it along with the texts.
    m_icon = tile->symbol();
    row->addWidget(tile, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new ElidedLabel(QString(), Theme::font(13, QFont::DemiBold), ThemeColor::label,
                              ElidedLabel::rowText(), this);
    m_title->setObjectName(QStringLiteral("snippetTitle"));
    m_title->setText(snippet.title.isEmpty() ? untitled() : snippet.title);
    m_reference =
        new ElidedLabel(QString(), Theme::monospacedFont(Theme::font(TextStyle::caption).pixelSize()),
                        ThemeColor::secondaryLabel, ElidedLabel::rowText(), this);
    m_reference->setObjectName(QStringLiteral("snippetReference"));
    m_reference->setText(QStringLiteral("{{SNIPPET:") + snippet.identifier + QStringLiteral("}}"));
    texts->addWidget(m_title);
    texts->addWidget(m_reference);
    row->addLayout(texts, 1);

    // For a count of zero or less no badge is made and m_badge stays null, so callers of badge()
    // must check it.
    if (usageCount >= 1) {
        m_badge = new CapsuleBadge(QString::number(usageCount), Theme::font(9, QFont::DemiBold), QSize(12, 4),
                                   this);
        m_badge->setObjectName(QStringLiteral("snippetUsageBadge"));
        row->addWidget(m_badge, 0, Qt::AlignVCenter);
    }
    // One element: the list item carries the spoken text.
    for (QWidget *child : findChildren<QWidget *>())
        Accessibility::setHidden(child);
    // Mouse events pass through the row and its children to the widget beneath, which leaves
    // clicks and selection to the list.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SnippetRow::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    // The colour is read from the palette at the moment of the change. When the highlight ends, an
    // empty optional is passed instead of a colour.
    const std::optional<QColor> text =
        highlighted ? std::optional<QColor>(palette().color(QPalette::HighlightedText)) : std::nullopt;
    m_title->setColor(text);
    m_reference->setColor(text);
    m_icon->setColor(text);
}

QString SnippetRow::symbolName(const Snippet &snippet)
{
    return snippet.isBuiltIn ? QStringLiteral("curlybraces.square.fill")
                             : QStringLiteral("curlybraces.square");
}

QString SnippetRow::accessibilityText(const Snippet &snippet, qint64 usageCount)
{
    // A built-in snippet titled Greeting with identifier hi, two references and the content
    // "Hello" gives "Greeting, code hi, built in, 2 prompt references, Hello". Parts that do not
    // apply are left out, so no empty item appears between commas.
    QStringList parts{snippet.title.isEmpty() ? untitled() : snippet.title,
                      QStringLiteral("code ") + snippet.identifier};
    if (snippet.isBuiltIn)
        parts.append(QStringLiteral("built in"));
    if (usageCount > 0)
        parts.append(QString::number(usageCount) + (usageCount == 1 ? QStringLiteral(" prompt reference")
                                                                    : QStringLiteral(" prompt references")));
    // Its first line, as a prompt row reads its text: a long body would be read whole at each step.
    if (const QString content = UnicodeText::trimmed(snippet.content); !content.isEmpty())
        parts.append(ElidedLabel::firstLine(content));
    return parts.join(QStringLiteral(", "));
}
