/*
 * Shows a heading with a count badge above a column of prompt rows, and turns a click on a row
 * into promptActivated with that prompt's id. The constructor makes the fixed frame and starts
 * hidden; each setPrompts() call rebuilds the badge and rows.
 */
#include "Views/Snippets/SnippetUsageSection.h"

#include "Views/Controls/CapsuleBadge.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Snippets/SnippetPromptUsageRow.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

SnippetUsageSection::SnippetUsageSection(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("snippetUsageSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_titleLine = new QWidget(this);
    auto *titleRow = new QHBoxLayout(m_titleLine);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    auto *heading = new ThemedLabel(title(), ThemeColor::secondaryLabel, m_titleLine);
    heading->setFont(Theme::font(TextStyle::caption));
    titleRow->addWidget(heading, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    column->addWidget(m_titleLine);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    column->addLayout(m_rowsLayout);
    setVisible(false);
}

void SnippetUsageSection::setPrompts(const QList<Prompt> &prompts)
{
    // Rows are deleted at once, which also takes them out of the layout. Pointers obtained earlier
    // from rows() or countBadge() are invalid after this call.
    for (SnippetPromptUsageRow *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    delete m_badge;
    m_badge = new CapsuleBadge(QString::number(prompts.size()), Theme::font(9, QFont::DemiBold), QSize(12, 4),
                               m_titleLine);
    m_badge->setObjectName(QStringLiteral("snippetUsageCount"));
    m_badge->setAccessibleName(QString::number(prompts.size()));
    // Index 0 is the heading and index 1 the stretch, so the badge lands between them, right
    // beside the heading.
    static_cast<QHBoxLayout *>(m_titleLine->layout())->insertWidget(1, m_badge, 0, Qt::AlignVCenter);
    for (const Prompt &prompt : prompts) {
        auto *row = new SnippetPromptUsageRow(prompt, this);
        // The id is copied into the lambda because the caller's list may be gone by the time of a
        // click.
        const QUuid id = prompt.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { Q_EMIT promptActivated(id); });
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
    setVisible(!prompts.isEmpty());
}
