/*
 * Builds the collapsible advanced settings card of the trigger editor: a painted header button, a
 * form below it and the section that opens and closes the form. A click only toggles the expanded
 * flag in the model; the model's signal then makes the section create the form, animate it and
 * delete it once closed. Edits go from the controls into the model's folder settings, and the
 * model's edited signal leads back to refresh, which spares text still being typed. The rate limit
 * fields store their text only when left, so commitTypedText must run before the settings are used
 * while one has focus.
 */
#include "Views/Triggers/TriggerAdvancedSettings.h"

#include "Views/Controls/SwitchButton.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"
#include "Views/Triggers/TriggerEditorModel.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace TriggerEditorParts;

namespace TriggerAdvancedSettings {

namespace {

// Painted, measured and spoken from this one string; the button's own text differs from it by the
// mnemonic mark.
const QString headerTitle = QStringLiteral("Advanced settings");
const QString headerSubtitle = QStringLiteral("Fine-tune how this trigger behaves.");

// Takes only the pixel size from the caption style, so the weight can be chosen per label. Plain
// text format keeps a string that looks like markup from being rendered as such.
ThemedLabel *caption(const QString &text, QWidget *parent, QFont::Weight weight = QFont::Normal)
{
    auto *label = new ThemedLabel(text, ThemeColor::secondaryLabel, parent);
    label->setFont(Theme::font(Theme::font(TextStyle::caption).pixelSize(), weight));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The spoken name is passed separately because the placeholder is an example value, or empty for
// the rate limits, and would not name the field.
QLineEdit *roundedField(const QString &placeholder, const QString &accessibleName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    Accessibility::setLabel(field, accessibleName);
    return field;
}

} // namespace

// ---- Header ----------------------------------------------------------------------------------

Header::Header(QWidget *parent) : ReturnKeyButton(parent)
{
    // The mnemonic (Alt+V) comes with the text; what is painted and read aloud has no "&".
    setText(QStringLiteral("Ad&vanced settings"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Accessibility::setLabel(this, headerTitle);
    Symbols::tag(this, QStringLiteral("slider.horizontal.3"));
    // Gives the collapsed state and hint from the start, since Section calls apply at construction
    // only when the model is already expanded.
    setExpandedState(false);
}

// Changes only what assistive technology reports. The chevron follows through setTurn, which the
// animation drives at its own pace.
void Header::setExpandedState(bool expanded)
{
    Accessibility::setExpanded(this, expanded);
    Accessibility::setHint(this, expanded ? QStringLiteral("Collapse advanced settings")
                                          : QStringLiteral("Expand advanced settings"));
}

// 0 points the chevron right and 1 points it down; 0.5 in mid-animation is a turn of 45 degrees.
// Section also reads this value back as the starting point when an animation is reversed.
void Header::setTurn(qreal turn)
{
    m_turn = turn;
    update();
}

QSize Header::sizeHint() const
{
    const QFontMetrics title(Theme::font(TextStyle::headline));
    const QFontMetrics subtitle(Theme::font(TextStyle::subheadline));
    // The fixed part is 14 for the chevron, a gap of 14, 26 for the symbol and a gap of 14, 68 in
    // all. paintEvent uses the same columns, so the two must change together. With line heights of
    // 20 and 17 the height is 20 + 2 + 17 + 4 = 43.
    return {14 + 14 + 26 + 14 +
                std::max(title.horizontalAdvance(headerTitle), subtitle.horizontalAdvance(headerSubtitle)),
            std::max(30, title.height() + 2 + subtitle.height() + 4)};
}

// Paints everything itself and never calls the base class, so neither the button text with its "&"
// nor a native frame appears.
void Header::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    FocusVisibility::paintRing(painter, this, QRectF(rect()), 6);
    const qreal middle = height() / 2.0;
    // The chevron turns about its own centre.
    const qreal chevron = Symbols::boxSize(12);
    painter.save();
    // 7 is the middle of the 14 pixel chevron column. The saved state is restored afterwards, or
    // the symbol and both text lines would be drawn shifted and rotated too.
    painter.translate(7, middle);
    painter.rotate(90 * m_turn);
    Symbols::paint(painter, QRectF(-chevron / 2, -chevron / 2, chevron, chevron),
                   QStringLiteral("chevron.right"), Theme::colorFor(this, ThemeColor::secondaryLabel),
                   SymbolWeight::semibold);
    painter.restore();
    const qreal slider = Symbols::boxSize(Theme::font(TextStyle::title3).pixelSize());
    // Centres the symbol in its 26 pixel column: one 20 pixels wide starts at 28 + 3 = 31.
    Symbols::paint(painter, QRectF(14 + 14 + (26 - slider) / 2, middle - slider / 2, slider, slider),
                   QStringLiteral("slider.horizontal.3"), Theme::colorFor(this, ThemeColor::label));
    const qreal left = 14 + 14 + 26 + 14;
    const QFont titleFont = Theme::font(TextStyle::headline);
    const QFont subtitleFont = Theme::font(TextStyle::subheadline);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    // Centres both lines and the 2 pixel gap as one block. In a header 50 high with lines of 20
    // and 17, the title starts at 25 - 19.5 = 5.5.
    const qreal top = middle - (titleMetrics.height() + 2 + subtitleMetrics.height()) / 2;
    // A header narrower than 68 pixels would give a negative width; it is held at 0 and the text
    // is elided away.
    const qreal available = std::max(0.0, width() - left);
    painter.setFont(titleFont);
    painter.setPen(Theme::colorFor(this, ThemeColor::label));
    painter.drawText(QRectF(left, top, available, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(headerTitle, Qt::ElideRight, available));
    painter.setFont(subtitleFont);
    painter.setPen(Theme::colorFor(this, ThemeColor::secondaryLabel));
    painter.drawText(QRectF(left, top + titleMetrics.height() + 2, available, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(headerSubtitle, Qt::ElideRight, available));
}

// ---- Content ---------------------------------------------------------------------------------

Content::Content(TriggerEditorModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("advancedSettingsContent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 18, 0, 0);
    column->setSpacing(18);
    // The three build calls create the controls and fill the lists that refresh walks, so refresh
    // has to come last. Their order also sets the order of the titles and of the focus chain's
    // list and number fields.
    column->addWidget(buildToggles());
    column->addWidget(buildFilters());
    column->addWidget(buildRateLimits());
    refresh();
}

QWidget *Content::buildToggles()
{
    auto *group = new QWidget(this);
    group->setObjectName(QStringLiteral("advancedToggles"));
    auto *rows = new QVBoxLayout(group);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    // The member pointer tells each row which setting it edits. This lambda may capture by
    // reference because it runs only inside this function, while the toggled handler outlives the
    // call and takes `field` by value.
    const auto addRow = [&](const QString &title, const QString &subtitle, bool WatchedFolderConfig::*field) {
        auto *box = new RoundedBox(ThemeColor::controlBackground, 1, ThemeColor::secondaryLabel, 0.16, group);
        auto *toggle = new SwitchButton(box);
        auto *row = switchRow(toggle, title, subtitle, box);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(12);
        box->setLayout(row);
        // Follows its state (a screen reader's Toggle action sends no click); refreshing from the
        // working copy sets it under a blocker and writes nothing back.
        connect(toggle, &QAbstractButton::toggled, this,
                [this, field](bool checked) { m_model->folderSettings().setBoolField(field, checked); });
        rows->addWidget(box);
        m_titles.append(title);
        return toggle;
    };
    m_recursive = addRow(QStringLiteral("Recursive"), QStringLiteral("Watch subfolders"),
                         &WatchedFolderConfig::recursive);
    m_recursive->setObjectName(QStringLiteral("recursiveSwitch"));
    m_ignoreHidden = addRow(QStringLiteral("Ignore hidden"), QStringLiteral("Skip dotfiles"),
                            &WatchedFolderConfig::ignoreHidden);
    m_ignoreHidden->setObjectName(QStringLiteral("ignoreHiddenSwitch"));
    return group;
}

// Returns the box with its unit label, which refresh shows or hides as a whole, and hands the edit
// itself back through `field`. That pointer must not be null, as it is written to without a check.
QWidget *Content::sizeBoundField(const QString &title, double WatchedFolderSizeFilter::*bound,
                                 QLineEdit **field)
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    *field = roundedField(title, title + QStringLiteral(" (MB)"), box);
    QLineEdit *edit = *field;
    edit->setFixedWidth(72);
    row->addWidget(edit);
    row->addWidget(caption(QStringLiteral("MB"), box));
    // Every change that reads as a number is stored at once; leaving shows the stored value.
    connect(edit, &QLineEdit::textEdited, this, [this, bound](const QString &text) {
        m_model->folderSettings().commitSizeBoundText(bound, text);
    });
    // setText emits textChanged but not textEdited, so showing the stored value here does not
    // store it again.
    connect(edit, &QLineEdit::editingFinished, this,
            [this, bound, edit] { edit->setText(m_model->folderSettings().sizeBoundText(bound)); });
    return box;
}

// The field starts as a child of the form and moves into its row when buildFilters passes it to
// addRow.
QLineEdit *Content::commaListField(const QString &title, const QString &placeholder,
                                   QStringList WatchedFolderConfig::*field)
{
    QLineEdit *edit = roundedField(placeholder, title, this);
    // The list is stored normalised on every keystroke; the text being typed stays until the
    // field is left, then it shows the joined list.
    connect(edit, &QLineEdit::textEdited, this,
            [this, field](const QString &text) { m_model->folderSettings().setListFieldText(field, text); });
    connect(edit, &QLineEdit::editingFinished, this,
            [this, field, edit] { edit->setText(m_model->folderSettings().listFieldText(field)); });
    // The member pointer and its edit are kept together so that refresh, focusChain and listField
    // can work on these fields without a member for each.
    m_lists.append({field, edit});
    return edit;
}

QWidget *Content::buildFilters()
{
    auto *group = new QWidget(this);
    group->setObjectName(QStringLiteral("textFilters"));
    auto *rows = new QVBoxLayout(group);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    const auto addRow = [&](const QString &title, const QString &symbol, QWidget *control) {
        auto *row = new QWidget(group);
        row->setObjectName(QStringLiteral("filterRow"));
        auto *line = labeledSettingRow(title, symbol, control, row);
        line->setContentsMargins(0, 0, 0, 0);
        // The control was created under another parent; from here on it belongs to the row and is
        // shown, hidden and deleted with it.
        control->setParent(row);
        row->setLayout(line);
        rows->addWidget(row);
        m_titles.append(title);
    };

    auto *regexColumn = new QWidget(group);
    auto *regexLines = new QVBoxLayout(regexColumn);
    regexLines->setContentsMargins(0, 0, 0, 0);
    regexLines->setSpacing(5);
    m_regex = roundedField(QStringLiteral("invoice-[0-9]+\\.pdf"), QStringLiteral("Regex"), regexColumn);
    m_regex->setObjectName(QStringLiteral("regexField"));
    // The pattern is passed on at each keystroke without being checked here. Whether it is valid
    // shows up in refresh, which asks the folder settings for the error text.
    connect(m_regex, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_model->folderSettings().setStringField(&WatchedFolderConfig::regexPattern, text);
    });
    regexLines->addWidget(m_regex);
    // The message has its own container so that hiding it also removes its space from the column;
    // a hidden widget takes neither height nor spacing in a box layout.
    m_regexError = new QWidget(regexColumn);
    m_regexError->setObjectName(QStringLiteral("regexError"));
    auto *errorLine = new QHBoxLayout(m_regexError);
    errorLine->setContentsMargins(0, 0, 0, 0);
    errorLine->setSpacing(0);
    m_regexErrorText = new ThemedLabel(QString(), ThemeColor::red, m_regexError);
    m_regexErrorText->setObjectName(QStringLiteral("regexErrorText"));
    m_regexErrorText->setFont(Theme::font(TextStyle::caption));
    errorLine->addWidget(m_regexErrorText, 1);
    regexLines->addWidget(m_regexError);
    addRow(QStringLiteral("Regex"), QStringLiteral("curlybraces"), regexColumn);

    auto *sizeRow = new QWidget(group);
    auto *sizeLine = new QHBoxLayout(sizeRow);
    sizeLine->setContentsMargins(0, 0, 0, 0);
    sizeLine->setSpacing(8);
    m_comparison = new QComboBox(sizeRow);
    m_comparison->setObjectName(QStringLiteral("sizeComparisonPicker"));
    m_comparison->setFixedWidth(110);
    Accessibility::setLabel(m_comparison, QStringLiteral("Size comparison"));
    // Here a pop-up's spoken name is its current item; its own name comes from the label it is
    // labelled by, which takes no room in the row.
    auto *pickerName = new QLabel(QStringLiteral("Size comparison"), sizeRow);
    pickerName->setObjectName(QStringLiteral("sizeComparisonName"));
    pickerName->setBuddy(m_comparison);
    pickerName->hide();
    {
        // Adding the first item to an empty picker makes it current and would emit a change. The
        // items follow allCases, and both the handler below and refresh rely on index and case
        // matching.
        const QSignalBlocker blocker(m_comparison);
        for (WatchedFolderSizeComparison comparison : allCases<WatchedFolderSizeComparison>())
            m_comparison->addItem(label(comparison), rawValue(comparison));
    }
    // activated is emitted for a choice by the user and not for setCurrentIndex, so refresh cannot
    // trigger this handler.
    connect(m_comparison, &QComboBox::activated, this, [this](int index) {
        const QList<WatchedFolderSizeComparison> all = allCases<WatchedFolderSizeComparison>();
        if (index >= 0 && index < all.size())
            m_model->folderSettings().setSizeComparison(all.at(index));
    });
    sizeLine->addWidget(m_comparison);
    m_minimumBox = sizeBoundField(QStringLiteral("Min"), &WatchedFolderSizeFilter::minimumMB, &m_minimum);
    m_minimum->setObjectName(QStringLiteral("minimumSizeField"));
    sizeLine->addWidget(m_minimumBox);
    m_maximumBox = sizeBoundField(QStringLiteral("Max"), &WatchedFolderSizeFilter::maximumMB, &m_maximum);
    m_maximum->setObjectName(QStringLiteral("maximumSizeField"));
    sizeLine->addWidget(m_maximumBox);
    sizeLine->addStretch(1);
    addRow(QStringLiteral("Size"), QStringLiteral("arrow.up.left.and.arrow.down.right"), sizeRow);

    addRow(QStringLiteral("Path matches"), QStringLiteral("line.3.horizontal.decrease.circle"),
           commaListField(QStringLiteral("Path matches"),
                          QStringLiteral("Projects/Invoices, */Screenshots/*"),
                          &WatchedFolderConfig::pathMatches));
    addRow(QStringLiteral("File name contains"), QStringLiteral("magnifyingglass"),
           commaListField(QStringLiteral("File name contains"), QStringLiteral("invoice, receipt"),
                          &WatchedFolderConfig::fileNameContains));
    addRow(QStringLiteral("File name excludes"), QStringLiteral("xmark.circle"),
           commaListField(QStringLiteral("File name excludes"), QStringLiteral("draft, copy"),
                          &WatchedFolderConfig::fileNameExcludes));
    return group;
}

QWidget *Content::buildRateLimits()
{
    auto *group = new QWidget(this);
    group->setObjectName(QStringLiteral("rateLimits"));
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(caption(QStringLiteral("Rate limits"), group, QFont::DemiBold));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    // Each column stacks a title over a field and its unit. The title serves as the visible
    // caption, the spoken name and the entry in the title list.
    const auto addColumn = [&](const QString &title, const QString &unit,
                               qint64 WatchedFolderConfig::*field) {
        auto *stack = new QVBoxLayout;
        stack->setSpacing(6);
        stack->addWidget(caption(title, group));
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        QLineEdit *edit = roundedField(QString(), title, group);
        edit->setFixedWidth(90);
        // Taken on Return or when focus leaves; text that does not read as a whole number is
        // dropped and the stored value shown again.
        connect(edit, &QLineEdit::editingFinished, this, [this, field, edit] {
            // Nothing listens to textEdited here, unlike in the size fields, so the 5 and 50 on
            // the way to 500 never reach the settings.
            m_model->folderSettings().commitIntegerFieldText(field, edit->text());
            edit->setText(m_model->folderSettings().integerFieldText(field));
        });
        line->addWidget(edit);
        line->addWidget(caption(unit, group));
        stack->addLayout(line);
        row->addLayout(stack);
        m_integers.append({field, edit});
        m_titles.append(title);
    };
    addColumn(QStringLiteral("Debounce"), QStringLiteral("ms"), &WatchedFolderConfig::debounceMs);
    addColumn(QStringLiteral("Cooldown"), QStringLiteral("ms"), &WatchedFolderConfig::cooldownMs);
    addColumn(QStringLiteral("Max runs"), QStringLiteral("/ min"), &WatchedFolderConfig::maxRunsPerMinute);
    row->addStretch(1);
    column->addLayout(row);
    return group;
}

// Brings each control in line with the working copy. It also runs as a result of the user's own
// typing, so it must not disturb the field in use or write anything back.
void Content::refresh()
{
    {
        const QSignalBlocker recursive(m_recursive);
        const QSignalBlocker ignoreHidden(m_ignoreHidden);
        m_recursive->setChecked(m_model->folderSettings().boolField(&WatchedFolderConfig::recursive));
        m_ignoreHidden->setChecked(m_model->folderSettings().boolField(&WatchedFolderConfig::ignoreHidden));
    }

    const QString pattern = m_model->folderSettings().stringField(&WatchedFolderConfig::regexPattern);
    // Setting even the same text would move the cursor to the end and clear the undo history, so
    // typing in the middle of a pattern depends on this test.
    if (m_regex->text() != pattern)
        m_regex->setText(pattern);
    const QString error = m_model->folderSettings().regexErrorText();
    m_regexErrorText->setText(error);
    m_regexError->setVisible(!error.isEmpty());

    const WatchedFolderSizeComparison comparison = m_model->folderSettings().sizeComparison();
    {
        // Filling the picker from the working copy must not write the comparison back.
        const QSignalBlocker blocker(m_comparison);
        // A comparison missing from allCases gives index -1, which leaves the picker with nothing
        // selected.
        m_comparison->setCurrentIndex(int(allCases<WatchedFolderSizeComparison>().indexOf(comparison)));
    }
    m_minimumBox->setVisible(usesMinimum(comparison));
    m_maximumBox->setVisible(usesMaximum(comparison));
    // A field without focus takes the stored text. One with focus keeps its own wording as long as
    // that stands for the stored bound, so a value changed elsewhere still gets through.
    for (const auto &[edit, bound] : {std::pair{m_minimum, &WatchedFolderSizeFilter::minimumMB},
                                      std::pair{m_maximum, &WatchedFolderSizeFilter::maximumMB}})
        if (!edit->hasFocus() || !m_model->folderSettings().sizeBoundTextStandsFor(bound, edit->text()))
            edit->setText(m_model->folderSettings().sizeBoundText(bound));

    // The lists are compared after parsing, not as text. Spacing or separators that the parser
    // ignores therefore stay while the user types, and only a real difference replaces the text in
    // a focused field.
    const WatchedFolderConfig config = m_model->folderSettings().folderConfig();
    for (const auto &[field, edit] : m_lists)
        if (!edit->hasFocus() || TriggerFolderSettings::parseList(edit->text()) != config.*field)
            edit->setText(m_model->folderSettings().listFieldText(field));
    // A number being typed is the user's until it commits.
    for (const auto &[field, edit] : m_integers)
        if (!edit->hasFocus())
            edit->setText(m_model->folderSettings().integerFieldText(field));
}

// Stores numbers still being typed, for callers that cannot wait for the focus to leave. A field
// showing 500 for a stored 500 is skipped; one changed to 750 is committed. The text itself is not
// rewritten here.
void Content::commitTypedNumbers()
{
    for (const auto &[field, edit] : m_integers)
        if (edit->text() != m_model->folderSettings().integerFieldText(field))
            m_model->folderSettings().commitIntegerFieldText(field, edit->text());
}

QList<QWidget *> Content::focusChain() const
{
    // Both size fields are listed even when the current comparison hides them, so a user of the
    // chain can meet hidden widgets. The order follows the form from top to bottom.
    QList<QWidget *> chain{m_recursive, m_ignoreHidden, m_regex, m_comparison, m_minimum, m_maximum};
    for (const auto &[field, edit] : m_lists)
        chain.append(edit);
    for (const auto &[field, edit] : m_integers)
        chain.append(edit);
    return chain;
}

QStringList Content::groupTitles() const
{
    // The titles are in the order the rows were built: two switches, five filters, then three rate
    // limits.
    return m_titles;
}

// Finds the edit by the setting it writes, so &WatchedFolderConfig::pathMatches gives the first
// list field. A list setting without a field here gives null.
QLineEdit *Content::listField(QStringList WatchedFolderConfig::*field) const
{
    for (const auto &[each, edit] : m_lists)
        if (each == field)
            return edit;
    return nullptr;
}

QLineEdit *Content::integerField(qint64 WatchedFolderConfig::*field) const
{
    for (const auto &[each, edit] : m_integers)
        if (each == field)
            return edit;
    return nullptr;
}

// ---- Section ---------------------------------------------------------------------------------

Section::Section(TriggerEditorModel *model, Motion *motion, QWidget *parent)
    : Card(parent), m_model(model), m_motion(motion)
{
    setObjectName(QStringLiteral("advancedSettingsSection"));
    Card::content()->setContentsMargins(22, 22, 22, 22);
    Card::content()->setSpacing(0);
    m_header = new Header(this);
    m_header->setObjectName(QStringLiteral("advancedSettingsHeader"));
    Card::content()->addWidget(m_header);
    connect(m_header, &QAbstractButton::clicked, m_model, &TriggerEditorModel::toggleAdvancedSettings);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(durationMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setProgress(value.toReal()); });
    // Stopping an animation midway emits no finished signal, so a close that is reversed does not
    // delete the form. The flag is tested because finished also follows an opening, after which
    // the form must stay.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (!m_model->isAdvancedSettingsExpanded())
            removeContent();
    });
    connect(m_model, &TriggerEditorModel::advancedSettingsExpandedChanged, this, &Section::apply);
    connect(m_model, &TriggerEditorModel::editedChanged, this, &Section::refresh);
    // A model that is already expanded sends no change signal, so the first apply is called by
    // hand. The section is not visible yet at this point, and the form opens without animation.
    if (m_model->isAdvancedSettingsExpanded())
        apply();
}

// Does nothing while the form does not exist. Only the rate limit fields need this, as the other
// controls store their changes as they happen.
void Section::commitTypedText()
{
    if (m_shown)
        m_shown->commitTypedNumbers();
}

void Section::refresh()
{
    if (m_shown)
        m_shown->refresh();
}

void Section::apply()
{
    const bool expanded = m_model->isAdvancedSettingsExpanded();
    // `m_motion` may be null, which counts as motion not being reduced.
    const bool reduce = m_motion && m_motion->reduceMotion();
    m_header->setExpandedState(expanded);
    // Stopped before anything else, or a running animation would go on changing the height and
    // opacity after the direct jump below.
    m_animation->stop();
    // Reopening while the form is still closing finds it in place and reuses it. contentChanged is
    // emitted once the new form is in the layout, so receivers can already find it.
    if (expanded && !m_shown) {
        m_shown = new Content(m_model, this);
        Card::content()->addWidget(m_shown);
        Q_EMIT contentChanged();
    }
    // A section that is not on screen, or one under reduced motion, goes straight to its end
    // state. No finished signal follows in this case, so the closed form is removed here.
    if (reduce || !isVisible()) {
        setProgress(expanded ? 1 : 0);
        m_header->setTurn(expanded && !reduce ? 1 : 0);
        if (!expanded)
            removeContent();
        return;
    }
    // Starts from where the chevron stands now. A close reversed at 0.4 runs from 0.4 to 1 without
    // a jump, over the full duration.
    m_animation->setStartValue(m_header->turn());
    m_animation->setEndValue(expanded ? 1.0 : 0.0);
    m_animation->start();
}

void Section::removeContent()
{
    if (!m_shown)
        return;
    // The deletion waits for the event loop, because this can run inside a signal while the form
    // is in use; hiding makes it disappear at once.
    m_shown->hide();
    m_shown->deleteLater();
    // Cleared before the signal, so receivers of contentChanged and later calls of refresh see
    // that there is no form.
    m_shown = nullptr;
    Q_EMIT contentChanged();
}

// Applies one step of the animation, with 0 for closed and 1 for open, to the chevron, the form's
// height and its opacity. Under reduced motion the chevron stays at 0 and any step counts as
// settled.
void Section::setProgress(qreal progress)
{
    const bool reduce = m_motion && m_motion->reduceMotion();
    m_header->setTurn(reduce ? 0 : progress);
    if (!m_shown)
        return;
    const bool settled = progress >= 1 || reduce;
    // A form whose size hint is 400 high is held to 100 at 0.25. Once settled the limit is lifted,
    // so the form can grow later, for instance when the regex error appears.
    m_shown->setMaximumHeight(settled ? QWIDGETSIZE_MAX : int(m_shown->sizeHint().height() * progress));
    if (settled) {
        // Passing null makes the widget delete its effect, so an open form is painted directly
        // again.
        m_shown->setGraphicsEffect(nullptr);
    } else {
        // One effect is created on the first unfinished step and reused by the following ones; the
        // widget owns it.
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_shown->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(m_shown);
            m_shown->setGraphicsEffect(fade);
        }
        fade->setOpacity(progress);
    }
    // The first step of an opening has progress 0, and the expanded flag keeps the form visible
    // then. On closing the flag is already false, so reaching 0 hides it.
    m_shown->setVisible(progress > 0 || m_model->isAdvancedSettingsExpanded());
}

} // namespace TriggerAdvancedSettings
