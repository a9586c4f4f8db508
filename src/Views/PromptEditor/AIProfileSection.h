#pragma once

#include "Views/Controls/ReturnKeyButton.h"
#include "Views/PromptEditor/ProfilePickerPopover.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class ProfileSummaryView;
class PromptProfileSelection;
class ThemedLabel;

// The button of the AI profile section: the current choice as a summary with a chevron, on the
// control background in a rounded outline.
class ProfileButton : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    explicit ProfileButton(QWidget *parent = nullptr);

    ProfileSummaryView *summary() const { return m_summary; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProfileSummaryView *m_summary;
};

// The top of the editor's first card: "AI Profile", the button that opens the profile picker,
// the note when there are no profiles, and the shown profile's availability problem in orange.
// Redrawn from the selection whenever the working copy, the profiles or the statuses change; it
// never starts an availability check.
class AIProfileSection : public QWidget {
    Q_OBJECT

public:
    explicit AIProfileSection(PromptProfileSelection &selection, QWidget *parent = nullptr);

    ProfileButton *button() const { return m_button; }
    ProfilePickerPopover *popover() const { return m_popover; }
    ThemedLabel *noProfilesNote() const { return m_noProfiles; }
    ThemedLabel *availabilityLine() const { return m_availability; }

private:
    void refresh();
    void showPicker(bool show);

    PromptProfileSelection &m_selection;
    ProfileButton *m_button;
    ThemedLabel *m_noProfiles;
    ThemedLabel *m_availability;
    QPointer<ProfilePickerPopover> m_popover;
};
