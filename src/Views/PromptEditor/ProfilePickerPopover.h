#pragma once

#include "Models/AIProfile.h"
#include "Views/Controls/ReturnKeyButton.h"

#include <QAbstractButton>
#include <QFrame>

#include <optional>

class ProfileSummaryView;
class PromptProfileSelection;

// One row of the profile picker: a profile (or the runtime choice) as the button shows it, marked
// with a check and the accent fill while it is the stored choice.
class ProfileMenuRow : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    ProfileMenuRow(const std::optional<AIProfile> &profile, bool selected, QWidget *parent = nullptr);

    const std::optional<AIProfile> &profile() const { return m_profile; }
    bool isMarked() const { return m_selected; }
    ProfileSummaryView *summary() const { return m_summary; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<AIProfile> m_profile;
    bool m_selected;
    ProfileSummaryView *m_summary;
};

// The popup under the profile button: every profile, a divider, then "Choose at runtime" (alone
// when there are no profiles). 420 wide, scrolling beyond 360 high. Choosing a row writes the
// choice and closes it; an outside click closes it as well, which clears the picker's flag.
class ProfilePickerPopover : public QFrame {
    Q_OBJECT

public:
    static constexpr int popoverWidth = 420;
    static constexpr int maximumHeight = 360;

    ProfilePickerPopover(PromptProfileSelection &selection, QWidget *parent = nullptr);

    QList<ProfileMenuRow *> rows() const { return m_rows; }
    bool hasDivider() const { return m_hasDivider; }

    // Shows the popup below `anchor`.
    void popUp(QWidget *anchor);

protected:
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    PromptProfileSelection &m_selection;
    QList<ProfileMenuRow *> m_rows;
    bool m_hasDivider = false;
};
