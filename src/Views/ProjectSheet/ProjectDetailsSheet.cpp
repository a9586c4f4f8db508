/*
 * Builds the project sheet's widgets and keeps them in step with the controller's working copy.
 * Edits go from the widgets' signals to the controller's setters, and its editedChanged brings the
 * result back through refresh. The constructor creates the widgets, sets the tab order and
 * connects both directions before the first refresh, which needs those members set. The guided
 * demo runs beside this: its stateChanged updates, shows or hides an inline card, and an event
 * filter on the name field tells the controller when the user moves there.
 */
#include "Views/ProjectSheet/ProjectDetailsSheet.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/ProjectColorPicker.h"
#include "Views/Controls/ProjectEmojiPicker.h"
#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/GuidedDemo/GuidedDemoInstructionCard.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/GuidedDemo/GuidedDemoOverlay.h"
#include "Views/ProjectSheet/ProjectDetailsSheetController.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/SchemeFollower.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A symbol-only button: the symbol in a semantic colour, optionally on a faint ringed circle.
class SheetSymbolButton final : public ReturnKeyButton<QAbstractButton> {
public:
    // The symbol's box follows from the point size, while `size` fixes the whole clickable area;
    // the pencil, for instance, is a 12-point symbol in a 26 by 26 button.
    SheetSymbolButton(const QString &symbol, qreal pointSize, SymbolWeight weight, const QSize &size,
                      bool circle, QWidget *parent)
        : ReturnKeyButton(parent), m_symbol(symbol), m_box(Symbols::boxSize(pointSize)), m_weight(weight),
          m_circle(circle)
    {
        Symbols::tag(this, symbol);
        setFixedSize(size);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = Theme::colorFor(this, ThemeColor::secondaryLabel);
        // Half a pixel in on each side keeps the 1-wide ring inside the widget: at a width of 26
        // the path runs from 0.5 to 25.5, so the stroke's outer edges fall on 0 and 26.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_circle) {
            QColor fill = secondary;
            // The factors scale the colour's own alpha instead of replacing it: a secondary colour
            // at 0.5 gives a fill of 0.04 and a ring of 0.09.
            fill.setAlphaF(secondary.alphaF() * 0.08f);
            QColor ring = secondary;
            ring.setAlphaF(secondary.alphaF() * 0.18f);
            painter.setPen(QPen(ring, 1));
            painter.setBrush(fill);
            painter.drawEllipse(bounds);
        }
        // Centred on the whole widget, with or without the circle, and in fractions so that an odd
        // difference in size does not shift the symbol.
        const QRectF square(width() / 2.0 - m_box / 2, height() / 2.0 - m_box / 2, m_box, m_box);
        Symbols::paint(painter, square, m_symbol, secondary, m_weight);
        // Half the shorter side as radius makes the focus ring round on a square button: 26 by 26
        // leaves bounds of 25, so 12.5. It is painted last, over the circle and the symbol.
        FocusVisibility::paintRing(painter, this, bounds, std::min(bounds.width(), bounds.height()) / 2);
    }

private:
    QString m_symbol;
    qreal m_box;
    SymbolWeight m_weight;
    bool m_circle;
};

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new ThemedLabel(text, ThemeColor::secondaryLabel, parent);
    label->setFont(Theme::font(TextStyle::caption));
    return label;
}

// The returned layout already sits in `into`, which owns it from then on; the caller only adds the
// field below the caption.
QVBoxLayout *section(const QString &caption, QWidget *parent, QVBoxLayout *into)
{
    auto *block = new QVBoxLayout;
    block->setSpacing(8);
    block->addWidget(captionLabel(caption, parent));
    into->addLayout(block);
    return block;
}

} // namespace

ProjectDetailsSheet::ProjectDetailsSheet(const ProjectDetailsSheetState &state, GuidedDemoManager &guidedDemo,
                                         FileSelectionPanel *panel, QWidget *parent,
                                         AccessibilityAnnouncer *announcer)
    : ProjectDetailsSheetScreen(state, parent), m_panel(panel), m_guidedDemo(guidedDemo)
{
    setObjectName(QStringLiteral("ProjectDetailsSheet"));
    // Made before any widget, because the titles and starting values below are read from it. As a
    // child it goes away with the sheet.
    m_controller = new ProjectDetailsSheetController(state, guidedDemo, this);
    const Project &project = m_controller->edited();
    setWindowTitle(m_controller->title());
    setFixedWidth(sheetWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(blockSpacing);

    // Header: emoji, title block, colour.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_emoji = new ProjectEmojiPicker(project.iconEmoji, project.colorToken, 42, this);
    header->addWidget(m_emoji, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new ThemedLabel(m_controller->title(), ThemeColor::label, this);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setFont(Theme::font(TextStyle::headline));
    Accessibility::setHeading(m_title, m_controller->title());
    m_subtitle = captionLabel(m_controller->subtitle(), this);
    m_subtitle->setObjectName(QStringLiteral("sheetSubtitle"));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    m_color = new ProjectColorPicker(project.colorToken, 34, this);
    header->addWidget(m_color, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Name.
    QVBoxLayout *nameBlock = section(QStringLiteral("Name"), this, column);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    m_name = new QLineEdit(project.name, this);
    m_name->setObjectName(QStringLiteral("projectNameField"));
    m_name->setPlaceholderText(QStringLiteral("Project name"));
    Accessibility::setLabel(m_name, QStringLiteral("Name"));
    markGuidedDemoTarget(m_name, GuidedDemoTarget::projectNameField);
    // Lets eventFilter see the field's focus events without a QLineEdit subclass.
    m_name->installEventFilter(this);
    nameRow->addWidget(m_name, 1);
    m_pencil = new SheetSymbolButton(QStringLiteral("pencil"), 12, SymbolWeight::semibold, QSize(26, 26),
                                     true, this);
    m_pencil->setObjectName(QStringLiteral("editProjectNameButton"));
    Accessibility::setLabelAndToolTip(m_pencil, QStringLiteral("Edit project name"));
    nameRow->addWidget(m_pencil);
    nameBlock->addLayout(nameRow);

    // Description.
    QVBoxLayout *descriptionBlock = section(QStringLiteral("Description"), this, column);
    m_description = new QLineEdit(project.description, this);
    m_description->setObjectName(QStringLiteral("projectDescriptionField"));
    m_description->setPlaceholderText(QStringLiteral("What belongs in this project?"));
    Accessibility::setLabel(m_description, QStringLiteral("Description"));
    descriptionBlock->addWidget(m_description);

    // Artifact folder.
    QVBoxLayout *folderBlock = section(QStringLiteral("Artifact Folder"), this, column);
    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(10);
    // Cut in the middle, so both ends of a long path stay readable.
    ElidedLabel::Options folderOptions = ElidedLabel::detailText(Qt::ElideMiddle);
    folderOptions.toolTip = ElidedLabel::ToolTip::always;
    folderOptions.keptCharacters = 0;
    m_folder = new ElidedLabel(QString(), Theme::font(TextStyle::caption), ThemeColor::secondaryLabel,
                               folderOptions, this);
    m_folder->setObjectName(QStringLiteral("artifactFolderText"));
    // Ignored keeps the path's natural width out of the row's layout, so a long path cannot press
    // on the fixed sheet width or squeeze Choose. The minimum of 40 keeps the label from shrinking
    // to nothing.
    m_folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_folder->setMinimumWidth(40);
    folderRow->addWidget(m_folder, 1);
    m_choose = new QPushButton(QStringLiteral("Choose"), this);
    m_choose->setObjectName(QStringLiteral("chooseArtifactFolderButton"));
    Accessibility::setLabel(m_choose, QStringLiteral("Choose artifact folder"));
    Symbols::tag(m_choose, QStringLiteral("folder.badge.plus"));
    // In a dialog a push button is auto-default unless told otherwise and would take over as the
    // default while it has the focus. Turning that off here, on Delete and on Cancel leaves the
    // confirm button as the dialog's one default.
    m_choose->setAutoDefault(false);
    m_choose->setEnabled(m_panel != nullptr);
    folderRow->addWidget(m_choose);
    m_clearFolder = new SheetSymbolButton(QStringLiteral("xmark.circle"), 13, SymbolWeight::regular,
                                          QSize(22, 22), false, this);
    m_clearFolder->setObjectName(QStringLiteral("clearArtifactFolderButton"));
    Accessibility::setLabelAndToolTip(m_clearFolder, QStringLiteral("Clear artifact folder"));
    folderRow->addWidget(m_clearFolder);
    folderBlock->addLayout(folderRow);

    // Buttons.
    auto *buttons = new QHBoxLayout;
    m_delete = new QPushButton(QStringLiteral("Delete Project"), this);
    m_delete->setObjectName(QStringLiteral("deleteProjectButton"));
    m_delete->setAutoDefault(false);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    m_confirm = new QPushButton(m_controller->confirmTitle(), this);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setDefault(true);
    markGuidedDemoTarget(m_confirm, GuidedDemoTarget::projectCreateButton);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    // The tour's own card for the sheet's two steps; the window's card cannot reach this window.
    m_demoDivider = new SeparatorLine(Qt::Horizontal, this);
    column->addWidget(m_demoDivider);
    m_demoCard = new GuidedDemoInstructionCard(announcer, this);
    column->addWidget(m_demoCard);
    m_demoCard->serveTour(guidedDemo, *this);
    // Only the ring over the sheet's content: the card above stands in for the window's.
    GuidedDemoOverlay::Options ringOnly;
    ringOnly.showsCard = false;
    ringOnly.ignoresSheetOnlyTargets = false;
    m_demoOverlay = new GuidedDemoOverlay(guidedDemo, *this, ringOnly, {});
    // The card depends on the tour's state and not on the working copy, so it has its own refresh
    // apart from editedChanged.
    connect(&guidedDemo, &GuidedDemoManager::stateChanged, this, &ProjectDetailsSheet::refreshGuidedDemoCard);

    // The name comes first and has the focus when the sheet opens; the demo's naming step follows
    // the user's own move to the field or their first edit, not that opening focus.
    setTabOrder(m_name, m_pencil);
    // Each call links one pair, and the second widget of a pair is the first of the next; a new
    // control has to be put into this chain at its place. The order differs from that of creation:
    // the emoji and colour pickers are made before the name but come after its pencil.
    setTabOrder(m_pencil, m_emoji);
    setTabOrder(m_emoji, m_color);
    setTabOrder(m_color, m_description);
    setTabOrder(m_description, m_choose);
    setTabOrder(m_choose, m_clearFolder);
    setTabOrder(m_clearFolder, m_delete);
    setTabOrder(m_delete, m_cancel);
    setTabOrder(m_cancel, m_confirm);

    connect(m_emoji, &ProjectEmojiPicker::emojiPicked, m_controller,
            &ProjectDetailsSheetController::setIconEmoji);
    connect(m_color, &ProjectColorPicker::picked, m_controller,
            &ProjectDetailsSheetController::setColorToken);
    // textEdited fires for the user's typing but not for setText, so the text refresh writes into
    // the field does not come back as another edit.
    connect(m_name, &QLineEdit::textEdited, m_controller, &ProjectDetailsSheetController::setName);
    // Typing counts as reaching the field too: someone who types straight after the sheet opens
    // never moves the focus, and eventFilter passes over the opening one. Connected after setName,
    // so the working copy holds the new name by the time the demo hears of it.
    connect(m_name, &QLineEdit::textEdited, m_controller, &ProjectDetailsSheetController::nameFieldFocused);
    connect(m_description, &QLineEdit::textEdited, m_controller,
            &ProjectDetailsSheetController::setDescription);
    // Clicking the pencil only moves the focus; eventFilter then reports it as the user's own
    // move, since OtherFocusReason is not among the reasons it leaves out.
    connect(m_pencil, &QAbstractButton::clicked, this, [this] { m_name->setFocus(Qt::OtherFocusReason); });
    connect(m_choose, &QAbstractButton::clicked, this, [this] {
        if (m_panel)
            m_controller->chooseArtifactFolder(*m_panel);
    });
    connect(m_clearFolder, &QAbstractButton::clicked, m_controller,
            &ProjectDetailsSheetController::clearArtifactFolder);
    connect(m_delete, &QAbstractButton::clicked, m_controller, &ProjectDetailsSheetController::requestDelete);
    connect(m_cancel, &QAbstractButton::clicked, m_controller, &ProjectDetailsSheetController::cancel);
    connect(m_confirm, &QAbstractButton::clicked, m_controller, &ProjectDetailsSheetController::commit);

    connect(m_controller, &ProjectDetailsSheetController::editedChanged, this, &ProjectDetailsSheet::refresh);
    // Commit and delete are passed on through the base class's signals, so a listener needs only
    // ProjectDetailsSheetScreen. Passing on a commit does not close the sheet.
    connect(m_controller, &ProjectDetailsSheetController::commitRequested, this,
            &ProjectDetailsSheetScreen::commitRequested);
    connect(m_controller, &ProjectDetailsSheetController::deleteRequested, this,
            &ProjectDetailsSheetScreen::deleteRequested);
    // Closing through the dialog reports finished, which the presenter follows.
    connect(m_controller, &ProjectDetailsSheetController::closeRequested, this, &QDialog::reject);

    // The icon is a pixmap with its colour drawn in, so it is made once here and again whenever
    // the follower calls.
    refreshSymbols();
    SchemeFollower::follow(this, [this] { refreshSymbols(); });
    refresh();
    refreshGuidedDemoCard();
    // Sized only after both refreshes, because they decide which parts are visible and with that
    // the height.
    adjustSize();
    // The sheet is not on screen yet, so the field gets its focus event when the window becomes
    // active. That event is the one m_openingFocus is there to absorb.
    m_name->setFocus(Qt::OtherFocusReason);
}

// Shows the card while the tour's step points at a part of this sheet. The card's content is set
// before the early return, so a new step or error message also reaches a card that is already
// showing; focus, visibility and height are touched only when the card comes or goes.
void ProjectDetailsSheet::refreshGuidedDemoCard()
{
    const std::optional<GuidedDemoStep> step = m_guidedDemo.currentStep();
    const bool shown = step && isProjectSheetTarget(step->target);
    if (shown)
        m_demoCard->display(*step, std::nullopt, m_guidedDemo.errorMessage());
    // isVisibleTo asks whether the card would show along with the sheet. isVisible would be false
    // for as long as the sheet itself is not on screen, as during construction.
    if (shown == m_demoCard->isVisibleTo(this))
        return;
    // Done before hiding, since Qt would otherwise move the focus from a hidden widget to the next
    // one in the tab order. With no focus widget at all the test is false and nothing moves.
    if (!shown && m_demoCard->isAncestorOf(QApplication::focusWidget()))
        m_name->setFocus(Qt::OtherFocusReason);
    m_demoDivider->setVisible(shown);
    m_demoCard->setVisible(shown);
    // The sheet's width is fixed; its height follows the card.
    if (isVisible())
        adjustSize();
}

// Writes the working copy into the controls, once from the constructor and then after each change.
// A control that reports the value it was just given does no harm: setEdited drops a copy equal to
// the current one, so the round ends there.
void ProjectDetailsSheet::refresh()
{
    const Project &project = m_controller->edited();
    m_emoji->setEmoji(project.iconEmoji);
    // The emoji picker is given the project's colour as well, so a pick in the colour picker
    // reaches both.
    m_emoji->setColorToken(project.colorToken);
    m_color->setSelection(project.colorToken);
    // setText puts the cursor at the end and clears the undo history. While the user types, the
    // copy already equals the field, so the comparison keeps the cursor in place when a letter is
    // added in the middle of a name; the description is treated alike.
    if (m_name->text() != project.name)
        m_name->setText(project.name);
    if (m_description->text() != project.description)
        m_description->setText(project.description);
    refreshFolderText();
    m_clearFolder->setVisible(m_controller->hasArtifactFolder());
    m_delete->setVisible(m_controller->showsDeleteButton());
    // Follows each keystroke: clearing the name, or leaving only blanks, disables the button until
    // another character is typed.
    m_confirm->setEnabled(m_controller->canCommit());
}

// The colour tells the two cases apart: a folder the user set is drawn as primary text, the
// managed storage text as secondary.
void ProjectDetailsSheet::refreshFolderText()
{
    m_folder->setText(m_controller->folderText());
    m_folder->setRole(m_controller->hasArtifactFolder() ? ThemeColor::label : ThemeColor::secondaryLabel);
}

void ProjectDetailsSheet::refreshSymbols()
{
    const qreal box = Symbols::boxSize(13);
    // Rendered at the sheet's device pixel ratio to stay sharp on a scaled screen, while the icon
    // size below remains in logical pixels, cut down to whole ones.
    m_choose->setIcon(QIcon(Symbols::pixmap(QStringLiteral("folder.badge.plus"), box,
                                            Theme::colorFor(m_choose, ThemeColor::label),
                                            SymbolWeight::regular, devicePixelRatioF())));
    m_choose->setIconSize(QSize(int(box), int(box)));
}

// Reports the user's arrival in the name field and consumes nothing: each event goes on to the
// base class. For example, the first FocusIn after opening only clears the flag, coming back from
// another window is left out by its reason, and a later Tab into the field is reported.
bool ProjectDetailsSheet::eventFilter(QObject *watched, QEvent *event)
{
    // The focus the sheet opens with is not a move of the user's; later ones are.
    if (watched == m_name && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Cleared by the first FocusIn whatever its reason, so the reasons below are weighed only
        // from the second one on.
        if (m_openingFocus)
            m_openingFocus = false;
        else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_controller->nameFieldFocused();
    }
    return ProjectDetailsSheetScreen::eventFilter(watched, event);
}
