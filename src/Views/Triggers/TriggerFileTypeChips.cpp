/*
 * Builds a grid of selectable chips for a folder trigger's file types and shows the settings'
 * choice on them. A click only writes to the model's folder settings; the handlers leave the
 * chips' look alone, so a new state shows once refresh() runs again. All chips sit in one list,
 * the all-types chip first and the categories after it in allCases order, and both chip() and
 * refresh() depend on that order.
 */
#include "Views/Triggers/TriggerFileTypeChips.h"

#include "Views/Controls/CardGridLayout.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Triggers/TriggerEditorModel.h"
#include "Views/Triggers/TriggerEditorParts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using TriggerEditorParts::SelectionChip;

namespace {

struct ChipLook {
    QString symbol;
    ThemeColor tint;
};

// The switch has no default, which lets a compiler warn when a new category has no case. Until it
// gets one, such a category falls through to the plain document symbol in the accent colour.
ChipLook lookOf(WatchedFolderCommonFileType type)
{
    switch (type) {
    case WatchedFolderCommonFileType::images:
        return {QStringLiteral("photo"), ThemeColor::green};
    case WatchedFolderCommonFileType::documents:
        return {QStringLiteral("doc.text"), ThemeColor::blue};
    case WatchedFolderCommonFileType::pdfs:
        return {QStringLiteral("doc.richtext"), ThemeColor::red};
    case WatchedFolderCommonFileType::spreadsheets:
        return {QStringLiteral("tablecells"), ThemeColor::mint};
    case WatchedFolderCommonFileType::presentations:
        return {QStringLiteral("rectangle.on.rectangle"), ThemeColor::orange};
    case WatchedFolderCommonFileType::audio:
        return {QStringLiteral("music.note"), ThemeColor::purple};
    case WatchedFolderCommonFileType::video:
        return {QStringLiteral("play.rectangle"), ThemeColor::indigo};
    case WatchedFolderCommonFileType::archives:
        return {QStringLiteral("archivebox"), ThemeColor::yellow};
    case WatchedFolderCommonFileType::code:
        return {QStringLiteral("chevron.left.forwardslash.chevron.right"), ThemeColor::cyan};
    }
    return {QStringLiteral("doc"), ThemeColor::accent};
}

} // namespace

TriggerFileTypeChips::TriggerFileTypeChips(TriggerEditorModel *model, Theme *theme, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("fileTypeChips"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(gap);
    m_grid = new CardGridLayout;
    m_grid->setSpacing(gap);
    m_grid->setAdaptive({minimumColumnWidth, 0});

    // This chip must be appended before the categories: refresh() takes the first entry for it,
    // and chip() skips one entry to get past it.
    auto *all = new SelectionChip(QStringLiteral("All file types"), QStringLiteral("square.grid.2x2"), theme,
                                  this, SelectionChip::Look::fileType, ThemeColor::accent);
    all->setObjectName(QStringLiteral("fileTypeChip:all"));
    connect(all, &QAbstractButton::clicked, this, [this] { m_model->folderSettings().selectAllFileTypes(); });
    m_chips.append(all);
    for (WatchedFolderCommonFileType type : allCases<WatchedFolderCommonFileType>()) {
        const ChipLook look = lookOf(type);
        auto *chip = new SelectionChip(label(type), look.symbol, theme, this, SelectionChip::Look::fileType,
                                       look.tint);
        chip->setObjectName(QStringLiteral("fileTypeChip:") + rawValue(type));
        // `type` is captured by value, because the loop variable is long gone when the chip is
        // clicked.
        connect(chip, &QAbstractButton::clicked, this,
                [this, type] { m_model->folderSettings().toggleFileType(type); });
        m_chips.append(chip);
    }
    for (SelectionChip *chip : m_chips)
        m_grid->addWidget(chip);
    // The grid was made without a parent; adding it here hands it to the column and so to this
    // widget.
    column->addLayout(m_grid);

    m_help = new QWidget(this);
    m_help->setObjectName(QStringLiteral("fileTypeHelp"));
    auto *helpRow = new QHBoxLayout(m_help);
    helpRow->setContentsMargins(0, 0, 0, 0);
    helpRow->setSpacing(5);
    helpRow->addWidget(new SymbolView(QStringLiteral("info.circle"), 11, SymbolWeight::regular,
                                      ThemeColor::secondaryLabel, m_help));
    auto *text = new ThemedLabel(QStringLiteral("You can select multiple file types."),
                                 ThemeColor::secondaryLabel, m_help);
    text->setFont(Theme::font(TextStyle::caption));
    text->setWordWrap(true);
    helpRow->addWidget(text, 1);
    column->addWidget(m_help);
    // Comes after the loop that makes the chips, since refresh() uses the chip of each category
    // without a null check.
    refresh();
}

SelectionChip *TriggerFileTypeChips::chip(WatchedFolderCommonFileType type) const
{
    // The category at index 0 of allCases has chip 1, the one at index 1 has chip 2, and so on. A
    // type not in allCases gives index -1; without the test, -1 + 1 would return the all-types
    // chip.
    const qsizetype index = allCases<WatchedFolderCommonFileType>().indexOf(type);
    return index < 0 ? nullptr : m_chips.value(index + 1);
}

void TriggerFileTypeChips::refresh()
{
    // The all-types state is read separately rather than worked out from the category chips. With
    // no category picked but a file extension set, no chip at all is selected.
    m_chips.first()->setSelectedState(m_model->folderSettings().allFileTypesSelected());
    for (WatchedFolderCommonFileType type : allCases<WatchedFolderCommonFileType>())
        chip(type)->setSelectedState(m_model->folderSettings().fileTypeSelected(type));
}
