#pragma once

#include "Models/Prompt.h"
#include "Views/Controls/ReturnKeyButton.h"

#include <QAbstractButton>

class ElidedLabel;

// One prompt that uses the snippet, as a button that opens it: the prompt tile, its name ("Untitled
// prompt" when it has none) over its description (or its text when there is none), and an arrow,
// on a faint rounded surface. Space, Return and Enter press it when focused.
class SnippetPromptUsageRow : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    static constexpr int avatarSize = 28;
    static constexpr qreal cornerRadius = 6;

    explicit SnippetPromptUsageRow(const Prompt &prompt, QWidget *parent = nullptr);

    static QString untitled() { return QStringLiteral("Untitled prompt"); }
    static QString displayName(const Prompt &prompt);
    static QString subtitle(const Prompt &prompt);

    const Prompt &prompt() const { return m_prompt; }
    ElidedLabel *nameText() const { return m_name; }
    ElidedLabel *subtitleText() const { return m_subtitle; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Prompt m_prompt;
    ElidedLabel *m_name = nullptr;
    ElidedLabel *m_subtitle = nullptr;
};
