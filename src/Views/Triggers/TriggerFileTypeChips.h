#pragma once

#include "Models/WatchedFolderCommonFileType.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class CardGridLayout;
class QAbstractButton;
class Theme;
class TriggerEditorModel;

namespace TriggerEditorParts {
class SelectionChip;
} // namespace TriggerEditorParts

// The content of the "File type filters" card: "All file types" and one chip per category in
// declaration order, in columns of at least 150 px that follow the width, with the help line
// "You can select multiple file types." below the last row. The chips read and write the editor
// model's working copy only.
class TriggerFileTypeChips : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 150;
    static constexpr int gap = 12;

    // `model` must outlive the chips; `theme` may be null.
    TriggerFileTypeChips(TriggerEditorModel *model, Theme *theme, QWidget *parent = nullptr);

    // Reads the selected states from the working copy.
    void refresh();

    // "All file types" first, then the categories.
    QList<TriggerEditorParts::SelectionChip *> chips() const { return m_chips; }
    TriggerEditorParts::SelectionChip *allTypesChip() const { return m_chips.first(); }
    TriggerEditorParts::SelectionChip *chip(WatchedFolderCommonFileType type) const;
    QWidget *helpLine() const { return m_help; }
    CardGridLayout *grid() const { return m_grid; }

private:
    TriggerEditorModel *m_model;
    QList<TriggerEditorParts::SelectionChip *> m_chips;
    CardGridLayout *m_grid = nullptr;
    QWidget *m_help = nullptr;
};
