#pragma once

#include "Models/WatchedFolderConfig.h"
#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Triggers/TriggerEditorParts.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class Motion;
class QComboBox;
class QLabel;
class QLineEdit;
class QVariantAnimation;
class SwitchButton;
class Theme;
class TriggerEditorModel;

namespace TriggerAdvancedSettings {

// The disclosure's header: "chevron.right" (a quarter turn while open), "slider.horizontal.3",
// "Advanced settings" over "Fine-tune how this trigger behaves."; the whole row is one flat button
// (Alt+V), whose accessible value and hint tell whether it is open.
class Header final : public ReturnKeyButton<QPushButton> {
    Q_OBJECT

public:
    explicit Header(QWidget *parent = nullptr);
    void setExpandedState(bool expanded);
    // 0 pointing right, 1 pointing down.
    void setTurn(qreal turn);
    qreal turn() const { return m_turn; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_turn = 0;
};

// The open section's three groups: the two switches, the filter rows (Regex with its error line,
// Size, the three comma lists) and the rate limits. Built from the working copy when the section
// opens; every control writes the working copy, text filters and bounds on every keystroke,
// integers when the field commits (Return or focus leaving).
class Content final : public QWidget {
    Q_OBJECT

public:
    Content(TriggerEditorModel *model, QWidget *parent = nullptr);

    // Reads the working copy; text being typed stays while it still says what is stored.
    void refresh();
    // Commits a number still being typed, as leaving its field would: the editor is about to go.
    void commitTypedNumbers();
    // The controls in reading order.
    QList<QWidget *> focusChain() const;
    // "Recursive", ..., "Max runs": the rows and columns top to bottom, left to right.
    QStringList groupTitles() const;

    SwitchButton *recursiveSwitch() const { return m_recursive; }
    SwitchButton *ignoreHiddenSwitch() const { return m_ignoreHidden; }
    QLineEdit *regexField() const { return m_regex; }
    QWidget *regexErrorLine() const { return m_regexError; }
    QComboBox *sizeComparisonPicker() const { return m_comparison; }
    QLineEdit *minimumField() const { return m_minimum; }
    QLineEdit *maximumField() const { return m_maximum; }
    QLineEdit *listField(QStringList WatchedFolderConfig::*field) const;
    QLineEdit *integerField(qint64 WatchedFolderConfig::*field) const;

private:
    QWidget *buildToggles();
    QWidget *buildFilters();
    QWidget *buildRateLimits();
    QWidget *sizeBoundField(const QString &title, double WatchedFolderSizeFilter::*bound, QLineEdit **field);
    QLineEdit *commaListField(const QString &title, const QString &placeholder,
                              QStringList WatchedFolderConfig::*field);

    TriggerEditorModel *m_model;
    SwitchButton *m_recursive = nullptr;
    SwitchButton *m_ignoreHidden = nullptr;
    QLineEdit *m_regex = nullptr;
    QWidget *m_regexError = nullptr;
    QLabel *m_regexErrorText = nullptr;
    QComboBox *m_comparison = nullptr;
    QWidget *m_minimumBox = nullptr;
    QWidget *m_maximumBox = nullptr;
    QLineEdit *m_minimum = nullptr;
    QLineEdit *m_maximum = nullptr;
    QList<std::pair<QStringList WatchedFolderConfig::*, QLineEdit *>> m_lists;
    QList<std::pair<qint64 WatchedFolderConfig::*, QLineEdit *>> m_integers;
    QStringList m_titles;
};

// The "Advanced settings" card: the header and, while the editor model says it is open, the
// content below it. Opening builds the content from the working copy; closing removes it. Both
// slide and fade over 0.16 s, and the chevron turns, unless reduce motion is on: then the content
// comes and goes at once and the chevron keeps pointing right.
class Section final : public TriggerEditorParts::Card {
    Q_OBJECT

public:
    static constexpr int durationMilliseconds = 160;

    // `model` must outlive the section; `motion` may be null (animated).
    Section(TriggerEditorModel *model, Motion *motion, QWidget *parent = nullptr);

    Header *header() const { return m_header; }
    // Null while closed (and once a closing slide has ended).
    Content *contentView() const { return m_shown; }
    // Commits what the open content still holds uncommitted (see Content::commitTypedNumbers).
    void commitTypedText();
    // The running slide, for tests that jump to its end.
    QVariantAnimation *animation() const { return m_animation; }
    void refresh();

Q_SIGNALS:
    // The content was built or removed: the host's tab order changes.
    void contentChanged();

private:
    void apply();
    // Takes the content away once closed, at once or when the slide out ends.
    void removeContent();
    void setProgress(qreal progress);

    TriggerEditorModel *m_model;
    QPointer<Motion> m_motion;
    Header *m_header = nullptr;
    QPointer<Content> m_shown;
    QVariantAnimation *m_animation = nullptr;
};

} // namespace TriggerAdvancedSettings
