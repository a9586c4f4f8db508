#pragma once

#include <QWidget>

// The label of the prompt list's new-prompt row: a dashed tile with a plus, "New Prompt" and a
// one-line caption, slightly faded. Presents only; the list handles clicks and keys. Other library
// lists show the same row with their own words.
class NewPromptGhostRow : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal tileSize = 28;
    static constexpr qreal tileCornerRadius = 6;
    static constexpr qreal opacity = 0.9;
    // The prompt list's row insets and spacing, so that the row lines up with the prompts under it
    // (PromptRow checks that it keeps the same).
    static constexpr int horizontalPadding = 10;
    static constexpr int verticalPadding = 4;
    static constexpr int spacing = 10;

    // The shown title and caption, and what assistive technology reads instead.
    struct Texts {
        QString title;
        QString caption;
        QString accessibilityLabel;
        QString accessibilityHint;
    };

    explicit NewPromptGhostRow(QWidget *parent = nullptr);
    NewPromptGhostRow(const Texts &texts, QWidget *parent);

    QWidget *tile() const { return m_tile; }

private:
    QWidget *m_tile = nullptr;
};
