/*
 * Shows and edits one PromptRunBehavior, which holds the values while the widgets only mirror
 * them. A user's change goes from a widget's signal to a setter or action on the behavior; the
 * behavior's changed signal leads back to hydrate, which reads the getters and updates the
 * widgets. The constructor has the two section builders create the widgets that hydrate
 * dereferences, so both must run before the first hydrate. Loading values sends nothing back: the
 * switches are set under signal blockers, and the path field is wired to a signal that only the
 * user's typing sends.
 */
#include "Views/PromptEditor/RunBehaviorSection.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/PlainSymbolButton.h"
#include "Views/Controls/SectionIconTile.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Controls/SwitchButton.h"
#include "Views/Controls/SymbolPushButton.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/PromptEditor/ConflictPolicyTiles.h"
#include "Views/PromptEditor/PromptRunBehavior.h"
#include "Views/Style/Accessibility.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Makes a themed label owned by `parent`. Only subheadline asks the theme for a size of its own,
// 12; the other styles pass 0.
ThemedLabel *text(const QString &value, TextStyle style, ThemeColor role, QWidget *parent,
                  bool semibold = false)
{
    auto *label = new ThemedLabel(value, role, parent);
    QFont font = Theme::font(style, style == TextStyle::subheadline ? 12 : 0);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    // The label copies the font, so the weight has to be set before this call.
    label->setFont(font);
    return label;
}

// Stacks a title over a wrapping caption. The labels belong to `parent` at once, but the returned
// layout has no owner until the caller adds it to another layout, which must be one installed on
// that same widget.
QVBoxLayout *titles(QWidget *parent, const QString &title, const QString &caption, TextStyle titleStyle,
                    int spacing, bool semibold)
{
    auto *stack = new QVBoxLayout;
    stack->setSpacing(spacing);
    stack->addWidget(text(title, titleStyle, ThemeColor::label, parent, semibold));
    auto *second = text(caption, TextStyle::caption, ThemeColor::secondaryLabel, parent);
    // Wrapping lets a long or translated caption grow downwards instead of forcing the card wider.
    second->setWordWrap(true);
    stack->addWidget(second);
    return stack;
}

// The folder box's fill: the secondary colour at 0.06 in a rounded rectangle.
class FolderBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The 0.06 scales the theme colour's own alpha rather than replacing it: a colour at alpha 0.5
    // is painted at 0.03. The colour is looked up on each paint, so nothing cached here can go
    // stale when the theme changes.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::colorFor(this, ThemeColor::secondaryLabel);
        fill.setAlphaF(fill.alphaF() * 0.06f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

} // namespace

// The switches are made in the initialiser list with the section as a temporary parent, because
// switchRow later moves each into its row. `behavior` is kept by reference and must outlive the
// section.
RunBehaviorSection::RunBehaviorSection(PromptRunBehavior &behavior, QWidget *parent)
    : QWidget(parent), m_behavior(behavior), m_requiresInput(new SwitchButton(this)),
      m_runOncePerFile(new SwitchButton(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    // The tile has no stretch and the titles have 1, so spare width goes to the text.
    header->addWidget(new SectionIconTile(QStringLiteral("gearshape"), ThemeColor::accent, this));
    header->addLayout(titles(this, tr("Run Behavior"),
                             tr("Configure how this prompt runs and manages output."), TextStyle::headline, 3,
                             false),
                      1);

    Accessibility::setLabel(m_requiresInput, tr("Requires input"));
    m_requiresInput->setObjectName(QStringLiteral("requiresInputSwitch"));
    Accessibility::setLabel(m_runOncePerFile, tr("Run once per file"));
    m_runOncePerFile->setObjectName(QStringLiteral("runOncePerFileSwitch"));

    auto *body = new QVBoxLayout;
    body->setSpacing(20);
    body->addWidget(switchRow(tr("Requires input"), tr("Prompt will ask for values before running"),
                              tr("Ask for input text or a file before this prompt runs."), m_requiresInput));
    body->addWidget(switchRow(
        tr("Run once per file"), tr("Choose how this prompt runs when multiple files are dragged into it."),
        tr("When multiple files are added, run this prompt separately for each file instead of "
           "once with all files together."),
        m_runOncePerFile));
    // These two calls fill the members that start as null: the path field, the conflict picker and
    // grid, and the folder widgets.
    body->addWidget(outputSection());
    body->addWidget(artifactFolderSection());

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);
    stack->addLayout(header);
    stack->addLayout(body);

    // The switches follow their state (a screen reader's Toggle action sends no click); hydrate
    // sets them under blockers.
    connect(m_requiresInput, &QAbstractButton::toggled, this,
            [this](bool on) { m_behavior.setRequiresInput(on); });
    connect(m_runOncePerFile, &QAbstractButton::toggled, this,
            [this](bool on) { m_behavior.setRunOncePerFile(on); });
    // The connection covers later changes only, so the call after it loads the values the behavior
    // already holds. Keep both after the builders, since hydrate checks no pointer for null.
    connect(&m_behavior, &PromptRunBehavior::changed, this, &RunBehaviorSection::hydrate);
    hydrate();
}

// Builds one titled row and moves `toggle` into it, so the row owns the switch from then on. The
// caller keeps its pointer and does the wiring; nothing here connects the switch.
QWidget *RunBehaviorSection::switchRow(const QString &title, const QString &caption, const QString &toolTip,
                                       SwitchButton *toggle)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The stretch of 1 gives the titles the free width and holds the switch at the trailing edge.
    layout->addLayout(titles(row, title, caption, TextStyle::subheadline, 3, true), 1);
    toggle->setParent(row);
    toggle->setToolTip(toolTip);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

// Creates the path field, the conflict picker and its grid, and connects them to the behavior. The
// returned block owns all three; their contents stay unset until hydrate runs.
QWidget *RunBehaviorSection::outputSection()
{
    auto *block = new QWidget(this);
    auto *stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    stack->addLayout(
        titles(block, tr("Output"), tr("Save prompt output in a file"), TextStyle::headline, 3, false));

    m_outputPath = new QLineEdit(block);
    m_outputPath->setObjectName(QStringLiteral("outputPathField"));
    m_outputPath->setPlaceholderText(tr("Optional filename or absolute path"));
    Accessibility::setLabel(m_outputPath, tr("Output"));
    stack->addWidget(m_outputPath);
    auto *help =
        text(tr("Leave blank to keep output in-app only. Relative paths are resolved from the first file "
                "input when present; absolute paths must start with `/`."),
             TextStyle::caption, ThemeColor::secondaryLabel, block);
    help->setWordWrap(true);
    stack->addWidget(help);

    // The separator, the title row and the tiles share this one parent, so hydrate can show or
    // hide them together with a single call.
    m_conflictPicker = new QWidget(block);
    auto *picker = new QVBoxLayout(m_conflictPicker);
    picker->setContentsMargins(0, 0, 0, 0);
    picker->setSpacing(10);
    picker->addWidget(new SeparatorLine(Qt::Horizontal, m_conflictPicker));
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(
        text(tr("If file exists"), TextStyle::subheadline, ThemeColor::label, m_conflictPicker, true));
    auto *info = new SymbolView(QStringLiteral("info.circle"), 11, SymbolWeight::regular,
                                ThemeColor::secondaryLabel, m_conflictPicker);
    info->setToolTip(tr("Choose what happens when the output path already exists."));
    // The symbol stands for an explanation of its own, so it is kept visible to assistive tools
    // and given a name, not treated as decoration.
    Accessibility::setHidden(info, false);
    Accessibility::setLabel(info, tr("About file conflict policy"));
    titleRow->addWidget(info);
    titleRow->addStretch(1);
    picker->addLayout(titleRow);
    m_grid = new ConflictPolicyGrid(m_conflictPicker);
    picker->addWidget(m_grid);
    stack->addWidget(m_conflictPicker);

    // QLineEdit sends textEdited for the user's edits but not for setText. With textChanged
    // instead, every write from hydrate would come back as an edit.
    connect(m_outputPath, &QLineEdit::textEdited, this,
            [this](const QString &typed) { m_behavior.setOutputPathText(typed); });
    // A press only reports the policy. The tile shown as selected is set in hydrate, from what the
    // behavior then holds.
    connect(m_grid, &ConflictPolicyGrid::policyPressed, this,
            [this](OutputFileConflictPolicy policy) { m_behavior.selectConflictPolicy(policy); });
    return block;
}

// Creates the folder box with its text, Choose and Clear. The path is not editable in place; it
// changes through the two buttons' calls on the behavior.
QWidget *RunBehaviorSection::artifactFolderSection()
{
    auto *block = new QWidget(this);
    auto *stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addLayout(titles(block, tr("Artifact Folder"), tr("Specify a folder to output attachments"),
                            TextStyle::headline, 4, false));

    m_folderBox = new FolderBox(block);
    auto *row = new QHBoxLayout(m_folderBox);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    // Starts empty, as hydrate supplies the text. Eliding in the middle keeps both the start of a
    // path and its last folder readable.
    m_folderText = new ElidedLabel(QString(), Theme::font(TextStyle::caption), ThemeColor::secondaryLabel,
                                   ElidedLabel::Options{.elide = Qt::ElideMiddle}, m_folderBox);
    m_folderText->setObjectName(QStringLiteral("artifactFolderText"));
    row->addWidget(m_folderText, 1);
    m_chooseFolder = new SymbolPushButton(tr("Choose"), QStringLiteral("folder.badge.plus"), m_folderBox);
    row->addWidget(m_chooseFolder);
    m_clearFolder = new PlainSymbolButton(QStringLiteral("xmark.circle"), 13, 22, ThemeColor::secondaryLabel,
                                          SymbolWeight::regular, m_folderBox);
    Accessibility::setLabelAndToolTip(m_clearFolder, tr("Clear artifact folder"));
    row->addWidget(m_clearFolder);
    stack->addWidget(m_folderBox);

    // Neither handler touches the widgets: text, colour and the Clear button follow in hydrate
    // once the behavior reports a change.
    connect(m_chooseFolder, &QAbstractButton::clicked, this, [this] { m_behavior.chooseArtifactFolder(); });
    connect(m_clearFolder, &QAbstractButton::clicked, this, [this] { m_behavior.clearArtifactFolder(); });
    return block;
}

// Copies the behavior's state into the widgets. It also runs after changes made through this card,
// so it must stay harmless when the values already match.
void RunBehaviorSection::hydrate()
{
    {
        // setChecked sends toggled when the state differs, which would call the setters as if the
        // user had switched. The inner scope ends the blocking as soon as both switches are set.
        const QSignalBlocker requiresInput(m_requiresInput);
        const QSignalBlocker runOncePerFile(m_runOncePerFile);
        m_requiresInput->setChecked(m_behavior.requiresInput());
        m_runOncePerFile->setChecked(m_behavior.runOncePerFile());
    }
    // Rewriting the field only when it differs keeps the caret where the user is typing.
    if (m_outputPath->text() != m_behavior.outputPathText())
        m_outputPath->setText(m_behavior.outputPathText());
    // A conflict policy matters only when a file is to be written, so without an output path the
    // whole picker is hidden.
    m_conflictPicker->setVisible(m_behavior.hasOutputPath());
    m_grid->setSelectedPolicy(m_behavior.conflictPolicy());
    // Whether a folder is set decides all three updates. Without one, the placeholder appears in
    // the secondary colour and Clear is hidden; with one, the path appears in the label colour and
    // Clear is offered.
    const std::optional<QString> folder = m_behavior.artifactFolder();
    m_folderText->setText(folder.value_or(tr("No prompt-specific folder")));
    m_folderText->setRole(folder ? ThemeColor::label : ThemeColor::secondaryLabel);
    m_clearFolder->setVisible(folder.has_value());
}
