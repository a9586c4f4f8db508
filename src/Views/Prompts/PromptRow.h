#pragma once

#include "Views/Prompts/PromptRowContent.h"

#include <QWidget>

class ElidedLabel;
class ProjectAvatarView;
class PromptAvatarView;
class SymbolView;

// The row of one prompt in the prompt list: an avatar, the name over a detail line, the pin and
// the project's name badge. It only presents what the list hands it; the list paints it for each
// of its rows and handles selection, clicks, drags and menus.
class PromptRow : public QWidget {
    Q_OBJECT

public:
    using Content = PromptRowContent;
    using Avatar = PromptRowContent::Avatar;

    static constexpr qreal avatarSize = 30;
    static constexpr int spacing = 10;
    static constexpr int verticalPadding = 4;
    static constexpr int horizontalPadding = 10;

    explicit PromptRow(QWidget *parent = nullptr);

    const Content &content() const { return m_content; }
    void setContent(const Content &content);
    // Text in the selection's colours (the row under the list's highlight).
    void setHighlighted(bool highlighted);

    // The height every row takes, worked out from the fonts.
    static int rowHeight();

    // The parts, for tests.
    Avatar shownAvatar() const;
    ProjectAvatarView *projectAvatar() const { return m_projectAvatar; }
    PromptAvatarView *genericAvatar() const { return m_genericAvatar; }
    ElidedLabel *nameText() const { return m_name; }
    ElidedLabel *detailLine() const { return m_detail; }
    SymbolView *pin() const { return m_pin; }
    QWidget *badge() const { return m_badge; }

private:
    Content m_content;
    bool m_highlighted = false;
    ProjectAvatarView *m_projectAvatar = nullptr;
    PromptAvatarView *m_genericAvatar = nullptr;
    ElidedLabel *m_name = nullptr;
    ElidedLabel *m_detail = nullptr;
    SymbolView *m_pin = nullptr;
    QWidget *m_badge = nullptr; // the name badge
};
