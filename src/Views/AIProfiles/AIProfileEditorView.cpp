/*
 * Builds the scrolling form for one profile and keeps its controls in step with the editor model.
 * Input goes from a control into the model's edit, the model emits editedChanged, and refresh
 * copies the buffer back into the controls, blocking signals where a write would count as input.
 * The fixed parts are made once in build, while the sections that depend on the backend are made
 * anew by rebuildBackendSections, which leaves closures in m_sectionRefreshers to fill them. build
 * has to run before the first refresh, and fieldRow registers rows and controls by label for later
 * lookup.
 */
#include "Views/AIProfiles/AIProfileEditorView.h"

#include "Backends/AIProfileAvailabilityService.h"
#include "Views/AIProfiles/AIProfileConfigKeys.h"
#include "Views/AIProfiles/AIProfileEditorModel.h"
#include "Views/AIProfiles/AIProfileFormText.h"
#include "Views/AIProfiles/AIProfileViewModel.h"
#include "Views/AIProfiles/ProviderPicker.h"
#include "Views/Controls/EditableNameField.h"
#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Controls/SwitchButton.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Motion.h"
#include "Views/Style/PromptAppearance.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidgetAction>

namespace Keys = AIProfileConfigKeys;
namespace Text = AIProfileFormText;

namespace {

// Leaves an equal text alone because setText moves the cursor to the end, which would disturb
// typing in the middle of a field. The blocker keeps textChanged from starting another refresh.
void setTextIfDifferent(QLineEdit *field, const QString &text)
{
    if (field->text() != text) {
        const QSignalBlocker blocker(field);
        field->setText(text);
    }
}

// Fills a picker with (title, tag) entries and selects `tag`; a tag that matches no entry is shown as
// its own entry so the box never falls back to (and writes) the first one.
void fillPicker(QComboBox *box, const QList<Keys::Choice> &choices, const QString &tag,
                bool dividerBeforeLast)
{
    const QSignalBlocker blocker(box);
    // Refilled only when the entries change: a refill at every edit would move the list under a
    // reader each time.
    const bool divider = dividerBeforeLast && choices.size() > 1;
    // Three choices with a divider make four rows: the divider sits at row 2 and the last choice
    // at row 3, which is why the loop skips one row there. An extra entry that an earlier call
    // added for an unknown tag makes the count differ, so the list is filled again and the entry
    // disappears once it is no longer needed.
    bool same = box->count() == choices.size() + (divider ? 1 : 0);
    for (qsizetype i = 0, row = 0; same && i < choices.size(); ++i, ++row) {
        if (divider && i == choices.size() - 1)
            ++row;
        same = box->itemText(int(row)) == choices.at(i).title &&
               box->itemData(int(row)).toString() == choices.at(i).tag;
    }
    if (!same) {
        box->clear();
        for (qsizetype i = 0; i < choices.size(); ++i) {
            if (divider && i == choices.size() - 1)
                box->insertSeparator(box->count());
            box->addItem(choices.at(i).title, choices.at(i).tag);
        }
    }
    int index = box->findData(tag);
    if (index < 0) {
        box->addItem(tag, tag);
        index = box->count() - 1;
    }
    // Selecting from code does not emit activated, the signal through which the pickers of this
    // form store a choice, so showing a value does not write one.
    box->setCurrentIndex(index);
    Accessibility::tellChoice(box);
}

// "Make Default" / "Default": a rounded button tinted with the accent while this is the default.
class DefaultButton final : public ReturnKeyButton<QPushButton> {
public:
    explicit DefaultButton(QWidget *parent) : ReturnKeyButton(parent)
    {
        setFixedHeight(30);
        setFont(Theme::font(12, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
    }
    // The button is disabled while the profile is the default, so the flag cannot be taken away
    // from here. The ampersand in the other text makes Alt+D its shortcut, and the accessible
    // label is set separately without it.
    void setIsDefault(bool isDefault)
    {
        m_isDefault = isDefault;
        setText(isDefault ? QStringLiteral("Default") : QStringLiteral("Make &Default"));
        setEnabled(!isDefault);
        const QString tip = isDefault ? QStringLiteral("This is the default AI profile")
                                      : QStringLiteral("Make this the default AI profile (Alt+D)");
        setToolTip(tip);
        Accessibility::setLabel(this, isDefault ? QStringLiteral("Default") : QStringLiteral("Make Default"));
        Accessibility::setValue(this, isDefault ? QStringLiteral("Default") : QString());
        Symbols::tag(this, symbol());
        // The width depends on the text, so the layout has to ask for the size hint again.
        updateGeometry();
        update();
    }
    QString symbol() const
    {
        return m_isDefault ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("checkmark.seal");
    }
    QSize sizeHint() const override
    {
        QString shown = text();
        // The ampersand marks the shortcut letter and takes no width, so "Make &Default" is
        // measured as "Make Default". The 40 px added to it hold the margins, the symbol and the
        // gap that paintEvent draws.
        shown.remove(QLatin1Char('&'));
        return {QFontMetrics(font()).horizontalAdvance(shown) + 20 + 20, 30};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = Theme::colorFor(this, ThemeColor::accent);
        const QColor secondary = Theme::colorFor(this, ThemeColor::secondaryLabel);
        // The half-pixel inset puts the 1 px outline on pixel centres, which keeps it sharp and
        // inside the widget.
        const QPainterPath box = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
        painter.fillPath(box, m_isDefault ? Theme::faded(accent, 0.12) : Theme::faded(secondary, 0.08));
        painter.setPen(QPen(m_isDefault ? Theme::faded(accent, 0.35) : Theme::faded(secondary, 0.16), 1));
        painter.drawPath(box);
        const QColor ink = Theme::textColorFor(this, m_isDefault ? ThemeColor::accent : ThemeColor::label);
        const qreal side = Symbols::boxSize(12);
        Symbols::paint(painter, QRectF(10, (height() - side) / 2, side, side), symbol(), ink,
                       SymbolWeight::semibold);
        painter.setPen(ink);
        // The text starts after a 10 px margin, the symbol and a 4 px gap. Its width leaves 10 px
        // free on the right: 10 + side + 4 + (width - side - 24) = width - 10.
        painter.drawText(QRectF(10 + side + 4, 0, width() - side - 24, height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
        FocusVisibility::paintRing(painter, this, QRectF(rect()), 8);
    }

private:
    bool m_isDefault = false;
};

// The red trash capsule.
class DeleteButton final : public ReturnKeyButton<QPushButton> {
public:
    explicit DeleteButton(QWidget *parent) : ReturnKeyButton(parent)
    {
        setFixedSize(30, 30);
        Symbols::tag(this, QStringLiteral("trash"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor red = Theme::colorFor(this, ThemeColor::red);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(Theme::faded(red, 0.08));
        // Keyboard focus shows in the outline itself, at full strength and 1.5 px wide, where the
        // other buttons here draw a separate ring.
        painter.setPen(QPen(Theme::faded(red, hasFocus() ? 1.0 : 0.35), hasFocus() ? 1.5 : 1));
        painter.drawEllipse(box);
        const qreal side = Symbols::boxSize(14);
        Symbols::paint(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                       QStringLiteral("trash"), red, SymbolWeight::semibold);
    }
};

// The flat button that holds the closed provider label and opens the menu.
class ProviderButton final : public ReturnKeyButton<QPushButton> {
public:
    explicit ProviderButton(QWidget *parent) : ReturnKeyButton(parent)
    {
        setFlat(true);
        // As tall as its label, which grows where its texts wrap.
        setMinimumHeight(BackendDropdownLabel::height);
        setMaximumWidth(560);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Replaces the label to show another provider; no backend means that none has been chosen yet.
    // The button must already have its layout, which the constructor makes.
    void showLabel(std::optional<AIBackend> backend)
    {
        // Deleted at once, which also takes it out of the layout, so two labels are not shown
        // together. On the first call the pointer is null and delete does nothing.
        delete m_label.data();
        m_label = new BackendDropdownLabel(backend, this);
        layout()->addWidget(m_label);
    }
    BackendDropdownLabel *label() const { return m_label; }

protected:
    // Leaves out the normal button painting and draws just the focus ring, because the label
    // inside supplies the visible content.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        FocusVisibility::paintRing(painter, this, QRectF(rect()), 8);
    }

private:
    QPointer<BackendDropdownLabel> m_label;
};

// The Advanced disclosure: chevron, title and subtitle; Space or Return toggles it.
class DisclosureButton final : public ReturnKeyButton<QPushButton> {
public:
    explicit DisclosureButton(QWidget *parent) : ReturnKeyButton(parent)
    {
        setFlat(true);
        // The checked state stands for "expanded". A click flips it by itself, and
        // setExpandedState then sets it to what the model says.
        setCheckable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addSpacing(14);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new ThemedLabel(QStringLiteral("Advanced"), ThemeColor::label, this);
        title->setFont(Theme::font(14, QFont::DemiBold));
        m_subtitle = new ThemedLabel(QString(), ThemeColor::secondaryLabel, this);
        m_subtitle->setFont(Theme::font(TextStyle::caption));
        texts->addWidget(title);
        texts->addWidget(m_subtitle);
        row->addLayout(texts, 1);
        // Lets a press on the title or subtitle reach the button below. The loop covers the
        // children that exist now, so a label added after it would swallow clicks.
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(row->sizeHint().height() + 4);
        Accessibility::setLabel(this, QStringLiteral("Advanced"));
    }
    void setSubtitle(const QString &subtitle)
    {
        if (m_subtitle->text() != subtitle)
            m_subtitle->setText(subtitle);
    }
    // Takes 0 for closed, with the chevron pointing right, up to 1 for open, with the chevron
    // pointing down. The animation passes the values between.
    void setTurn(qreal turn)
    {
        m_turn = turn;
        update();
    }
    void setExpandedState(bool expanded)
    {
        // Keeps toggled silent, so following the model does not look like a user's action.
        const QSignalBlocker blocker(this);
        setChecked(expanded);
        Accessibility::setExpanded(this, expanded);
        Accessibility::setHint(this, expanded ? QStringLiteral("Collapse advanced settings")
                                              : QStringLiteral("Expand advanced settings"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal side = Symbols::boxSize(12);
        // The origin moves to the chevron's centre and the symbol is drawn around it, so it turns
        // in place. A turn of 0.5 stands at 45 degrees.
        painter.translate(7, height() / 2.0);
        painter.rotate(90 * m_turn);
        Symbols::paint(painter, QRectF(-side / 2, -side / 2, side, side), QStringLiteral("chevron.right"),
                       Theme::colorFor(this, ThemeColor::secondaryLabel), SymbolWeight::semibold);
        // The ring is laid out in widget coordinates, so the shift and rotation have to go first.
        painter.resetTransform();
        FocusVisibility::paintRing(painter, this, QRectF(rect()), 7);
    }

private:
    QLabel *m_subtitle = nullptr;
    qreal m_turn = 0;
};

// The system prompt: Tab leaves it (Ctrl+Tab types nothing either), 90 to 160 px high.
class SystemPromptEdit final : public QPlainTextEdit {
public:
    explicit SystemPromptEdit(QWidget *parent) : QPlainTextEdit(parent)
    {
        setTabChangesFocus(true);
        setMinimumHeight(90);
        setMaximumHeight(160);
        setFrameShape(QFrame::NoFrame);
        document()->setDocumentMargin(6);
        // With the automatic fill off, the rounded tint from paintEvent is the background and the
        // form shows through at its corners.
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The enclosing block ends this painter before the base class opens its own on the
            // same viewport, since a device takes one active painter at a time. Painting first
            // also puts the tint below the text.
            QPainter painter(viewport());
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(continuousRoundedRect(QRectF(viewport()->rect()), 6),
                             Theme::faded(Theme::colorFor(this, ThemeColor::secondaryLabel), 0.08));
        }
        QPlainTextEdit::paintEvent(event);
    }
};

// Returns the section and passes back, through rows, the empty layout that the caller fills; rows
// must not be null. The object name holds the plain title after "section:", which visibleLines
// reads back, while the heading shows the form that sectionTitleOnScreen gives.
QWidget *sectionBlock(const QString &title, QWidget *parent, QVBoxLayout **rows)
{
    auto *section = new QWidget(parent);
    auto *outer = new QVBoxLayout(section);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(Text::sectionTitleSpacing);
    auto *heading = new ThemedLabel(Text::sectionTitleOnScreen(title), ThemeColor::secondaryLabel, section);
    heading->setFont(Theme::font(TextStyle::caption));
    heading->setObjectName(QStringLiteral("sectionTitle"));
    Accessibility::setLabel(heading, title);
    outer->addWidget(heading);
    *rows = new QVBoxLayout;
    (*rows)->setSpacing(Text::rowSpacing);
    outer->addLayout(*rows);
    section->setObjectName(QStringLiteral("section:") + title);
    return section;
}

} // namespace

AIProfileEditorView::AIProfileEditorView(AIProfileEditorModel *model, Motion *motion, QWidget *parent)
    : QScrollArea(parent), m_model(model), m_motion(motion)
{
    // The view becomes the model's owner, so the model is destroyed with it, and its destructor
    // queues the save if leave has not run by then.
    m_model->setParent(this);
    setObjectName(QStringLiteral("AIProfileEditorView"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes straight to the controls; the area scrolls to whichever has the focus.
    setFocusPolicy(Qt::NoFocus);
    // Creates the widgets that refresh and setAdvancedShown use without a null check, so it has to
    // come before both.
    build();
    connect(m_model, &AIProfileEditorModel::editedChanged, this, &AIProfileEditorView::refresh);
    connect(m_model, &AIProfileEditorModel::failureChanged, this, &AIProfileEditorView::refresh);
    // Availability affects just the notes in the backend sections, so the rest of the form is left
    // alone.
    connect(m_model, &AIProfileEditorModel::availabilityChanged, this,
            &AIProfileEditorView::refreshBackendSections);
    connect(m_model, &AIProfileEditorModel::advancedExpandedChanged, this,
            [this] { setAdvancedShown(true); });
    refresh();
    // The first state is put in place at once; later changes come through the signal and may be
    // animated.
    setAdvancedShown(false);
}

// Lays a right-aligned caption beside its control and registers both under the label. Using a
// label again replaces the earlier entry, which is how the lookups follow rebuilt backend
// sections. Labels therefore have to be unique among the rows shown together.
QWidget *AIProfileEditorView::fieldRow(const QString &label, QWidget *control, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("row:") + label);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Text::controlIndent - Text::labelColumnWidth);
    auto *caption = new ThemedLabel(label, ThemeColor::secondaryLabel, row);
    caption->setTextFormat(Qt::PlainText);
    caption->setFixedWidth(Text::labelColumnWidth);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // On this platform a pop-up's spoken name is its current item; its label comes from the
    // "labelled by" relation, so a picker's caption stays visible to assistive technology.
    if (qobject_cast<QComboBox *>(control)) {
        caption->setBuddy(control);
    } else {
        Accessibility::setHidden(caption);
    }
    // Long labels wrap inside the column rather than being cut.
    caption->setWordWrap(true);
    const QString help = Text::fieldHelp(label).value_or(QString());
    caption->setToolTip(help);
    Accessibility::setHint(row, help);
    // Without help text the control keeps whatever hint it has, instead of having it overwritten
    // with an empty one.
    if (!help.isEmpty())
        Accessibility::setHint(control, help);
    // A name that was set earlier is kept, so a control can be spoken differently from its
    // caption, as with the custom URL field.
    if (control->accessibleName().isEmpty())
        Accessibility::setLabel(control, label);
    layout->addWidget(caption, 0, Qt::AlignVCenter);
    layout->addWidget(control, 1);
    m_rows.insert(label, row);
    m_controls.insert(label, control);
    return row;
}

// Builds an indented warning with an icon and wrapping text. Callers that change the message later
// look up the QLabel inside it, so the text has to remain a label child of the returned widget.
QWidget *AIProfileEditorView::warningLine(const QString &message, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("warningLine"));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(Text::controlIndent, 0, 0, 0);
    layout->setSpacing(8);
    auto *icon = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11, SymbolWeight::regular,
                                ThemeColor::orange, line);
    Accessibility::setHidden(icon);
    auto *text = new ThemedLabel(message, ThemeColor::orange, line);
    text->setFont(Theme::font(TextStyle::caption));
    text->setWordWrap(true);
    // Plain text shows characters such as < in a message as they are, where automatic detection
    // could take them for markup.
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return line;
}

// The indent lies on the label itself, in line with the controls. visibleLines casts a widget with
// this object name to QLabel, so the name must not be given to another kind of widget.
QWidget *AIProfileEditorView::captionLine(const QString &text, QWidget *parent)
{
    auto *label = new ThemedLabel(text, ThemeColor::secondaryLabel, parent);
    label->setObjectName(QStringLiteral("captionLine"));
    label->setFont(Theme::font(TextStyle::caption));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(Text::controlIndent, 0, 0, 0);
    return label;
}

// The label is used for assistive technology alone; the visible caption comes from fieldRow. The
// caller connects the field's signals.
QLineEdit *AIProfileEditorView::textField(const QString &label, const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    Accessibility::setLabel(field, label);
    return field;
}

void AIProfileEditorView::build()
{
    // Made without a parent because setWidget, at the end of build, hands it to the scroll area,
    // which owns it from then on.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("aiProfileEditorContent"));
    auto *outer = new QHBoxLayout(m_content);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *columnHolder = new QWidget(m_content);
    // The column takes the available width up to 720 px. The stretch after it takes what remains,
    // so the form stays on the left in a wide window.
    columnHolder->setMaximumWidth(720);
    m_column = new QVBoxLayout(columnHolder);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(18);
    outer->addWidget(columnHolder, 1, Qt::AlignTop);
    outer->addStretch(0);

    // Header.
    auto *header = new QWidget(columnHolder);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(14);
    m_name = new EditableNameField(QStringLiteral("Untitled profile"), 2, header);
    m_name->setObjectName(QStringLiteral("aiProfileNameField"));
    m_name->setAccessibleLabel(QStringLiteral("Profile name"));
    markGuidedDemoTarget(m_name, GuidedDemoTarget::aiProfileNameField);
    headerRow->addWidget(m_name, 1, Qt::AlignTop);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 1, 0, 0);
    buttons->setSpacing(8);
    auto *makeDefault = new DefaultButton(header);
    makeDefault->setObjectName(QStringLiteral("makeDefaultButton"));
    m_makeDefault = makeDefault;
    m_delete = new DeleteButton(header);
    m_delete->setObjectName(QStringLiteral("deleteProfileButton"));
    Accessibility::setLabel(m_delete, QStringLiteral("Delete AI profile"));
    m_delete->setToolTip(QStringLiteral("Delete AI profile (Ctrl+Delete)"));
    buttons->addWidget(m_makeDefault, 0, Qt::AlignTop);
    buttons->addWidget(m_delete, 0, Qt::AlignTop);
    headerRow->addLayout(buttons);
    m_column->addWidget(header);
    m_failure = new ThemedLabel(QString(), ThemeColor::red, columnHolder);
    m_failure->setObjectName(QStringLiteral("saveFailure"));
    m_failure->setWordWrap(true);
    m_failure->setFont(Theme::font(TextStyle::caption));
    m_column->addWidget(m_failure);
    m_column->addWidget(new SeparatorLine(Qt::Horizontal, columnHolder));

    connect(m_name, &EditableNameField::textEdited, this,
            [this](const QString &text) { m_model->edit([&text](AIProfile &p) { p.name = text; }); });
    connect(m_makeDefault, &QAbstractButton::clicked, this, [this] { m_model->makeDefault(); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { m_model->requestDelete(); });
    auto *deleteShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), this);
    // Works while the focus is in this editor or one of its children, so the same keys pressed in
    // another part of the window do not delete the profile. Going through click gives the shortcut
    // the same path as the button.
    deleteShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteShortcut, &QShortcut::activated, m_delete, &QAbstractButton::click);

    // Profile.
    QVBoxLayout *rows = nullptr;
    // sectionBlock sets rows anew at each call, so the lines that follow fill the section made
    // last.
    m_profileSection = sectionBlock(Text::profileSection, columnHolder, &rows);
    auto *provider = new ProviderButton(m_profileSection);
    provider->setObjectName(QStringLiteral("providerButton"));
    m_providerButton = provider;
    Accessibility::setLabel(provider, QStringLiteral("Provider & Tool"));
    markGuidedDemoTarget(provider, GuidedDemoTarget::aiProfileProviderField);
    connect(provider, &QAbstractButton::clicked, this, &AIProfileEditorView::openProviderMenu);
    rows->addWidget(fieldRow(QStringLiteral("Provider & Tool"), provider, m_profileSection));
    m_modelPicker = new QComboBox(m_profileSection);
    Accessibility::setLabel(m_modelPicker, QStringLiteral("Model"));
    markGuidedDemoTarget(m_modelPicker, GuidedDemoTarget::aiProfileModelField);
    // The choice is read from the item's tag and not from its title, because the title of a
    // recommended model carries a star.
    connect(m_modelPicker, &QComboBox::activated, this,
            [this](int index) { m_model->chooseModel(m_modelPicker->itemData(index).toString()); });
    m_modelRow = fieldRow(QStringLiteral("Model"), m_modelPicker, m_profileSection);
    rows->addWidget(m_modelRow);
    m_modelID = textField(QStringLiteral("Model ID"), QString(), m_profileSection);
    markGuidedDemoTarget(m_modelID, GuidedDemoTarget::aiProfileModelField);
    // textEdited reports typing but not setText, so filling the field in refresh does not return
    // as an edit.
    connect(m_modelID, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_model->edit([&text](AIProfile &p) { p.model = text; }); });
    m_modelIDRow = fieldRow(QStringLiteral("Model ID"), m_modelID, m_profileSection);
    rows->addWidget(m_modelIDRow);
    m_column->addWidget(m_profileSection);

    // API.
    m_apiSection = sectionBlock(Text::apiSection, columnHolder, &rows);
    m_baseURL = new QComboBox(m_apiSection);
    Accessibility::setLabel(m_baseURL, QStringLiteral("Base URL"));
    connect(m_baseURL, &QComboBox::activated, this,
            [this](int index) { m_model->chooseBaseURL(m_baseURL->itemData(index).toString()); });
    rows->addWidget(fieldRow(QStringLiteral("Base URL"), m_baseURL, m_apiSection));
    m_customURL = textField(QStringLiteral("Custom Base URL"), Text::customURLPlaceholder, m_apiSection);
    // Clearing the field stores "", which still selects Custom, so the row stays open. Text that
    // equals a preset's URL selects that preset at the next refresh, and the row is hidden.
    connect(m_customURL, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_model->edit([&text](AIProfile &p) { Keys::textBinding(Keys::baseURL).write(p, text); });
    });
    m_customURLRow = fieldRow(QStringLiteral("Custom URL"), m_customURL, m_apiSection);
    rows->addWidget(m_customURLRow);
    m_apiKeyEnv = textField(QStringLiteral("API Key Env Var"), Text::apiKeyEnvPlaceholder, m_apiSection);
    connect(m_apiKeyEnv, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_model->edit([&text](AIProfile &p) { Keys::textBinding(Keys::apiKeyEnv).write(p, text); });
    });
    rows->addWidget(fieldRow(QStringLiteral("API Key Env Var"), m_apiKeyEnv, m_apiSection));
    m_apiKey = textField(QStringLiteral("API Key"), QString(), m_apiSection);
    m_apiKey->setEchoMode(QLineEdit::Password);
    m_apiKeyOverlay = new ThemedLabel(Text::storedAPIKeyOverlay, ThemeColor::label, m_apiKey);
    // The overlay lies on top of the field, so clicks have to pass through it to place the cursor.
    m_apiKeyOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    Accessibility::setHidden(m_apiKeyOverlay);
    m_apiKeyOverlay->move(8, 0);
    // The key goes to the buffer only when the field is left or Return is pressed: a delayed save
    // in the middle of typing would store half a key.
    connect(m_apiKey, &QLineEdit::editingFinished, this, [this] {
        const QString text = m_apiKey->text();
        // Committed: the stored copy may empty the field from now on.
        m_apiKey->setModified(false);
        // editingFinished also comes when the field is left untouched, and again on leaving after
        // Return. Stopping here avoids an edit in those cases. It matters for a key held in the
        // keychain, where both sides read "" and a write would put an empty "apiKey" entry back
        // into the settings.
        if (text == Keys::textBinding(Keys::apiKey).read(m_model->edited()))
            return;
        m_model->edit([&text](AIProfile &p) { Keys::textBinding(Keys::apiKey).write(p, text); });
    });
    // Hides the overlay at the first character and shows it again once the field is empty. Typing
    // marks the field as modified, so this refresh does not touch the text itself.
    connect(m_apiKey, &QLineEdit::textChanged, this, [this] { refresh(); });
    rows->addWidget(fieldRow(QStringLiteral("API Key"), m_apiKey, m_apiSection));
    m_column->addWidget(m_apiSection);

    // Advanced.
    m_advancedBlock = new QWidget(columnHolder);
    auto *advancedLayout = new QVBoxLayout(m_advancedBlock);
    advancedLayout->setContentsMargins(14, 12, 12, 12);
    advancedLayout->setSpacing(12);
    auto *disclosure = new DisclosureButton(m_advancedBlock);
    disclosure->setObjectName(QStringLiteral("advancedButton"));
    m_advancedButton = disclosure;
    // The click changes just the model, and the model's signal then calls setAdvancedShown. A
    // change made by code, such as the one in selectBackend, takes the same route.
    connect(disclosure, &QAbstractButton::clicked, this,
            [this] { m_model->setAdvancedExpanded(!m_model->advancedExpanded()); });
    advancedLayout->addWidget(disclosure);
    m_advancedContent = new QWidget(m_advancedBlock);
    m_advancedContent->setObjectName(QStringLiteral("advancedContent"));
    auto *advancedColumn = new QVBoxLayout(m_advancedContent);
    advancedColumn->setContentsMargins(0, 0, 0, 0);
    advancedColumn->setSpacing(18);
    // Holds the part that is replaced when the backend changes. The system prompt editor sits
    // beside it and not in it, so it keeps its cursor and undo history through a rebuild.
    m_backendSections = new QWidget(m_advancedContent);
    auto *backendLayout = new QVBoxLayout(m_backendSections);
    backendLayout->setContentsMargins(0, 0, 0, 0);
    backendLayout->setSpacing(18);
    advancedColumn->addWidget(m_backendSections);
    QVBoxLayout *promptRows = nullptr;
    QWidget *promptSection = sectionBlock(Text::systemPromptSection, m_advancedContent, &promptRows);
    m_systemPrompt = new SystemPromptEdit(promptSection);
    Accessibility::setLabel(m_systemPrompt, QStringLiteral("System prompt"));
    Accessibility::setHint(m_systemPrompt, QStringLiteral("Tab moves to the next control."));
    // This signal also fires for setPlainText, which is why refresh blocks it while filling the
    // editor.
    connect(m_systemPrompt, &QPlainTextEdit::textChanged, this,
            [this] { m_model->setSystemPromptText(m_systemPrompt->toPlainText()); });
    promptRows->addWidget(m_systemPrompt);
    advancedColumn->addWidget(promptSection);
    advancedLayout->addWidget(m_advancedContent);
    m_column->addWidget(m_advancedBlock);
    m_column->addStretch(1);

    m_advancedAnimation = new QVariantAnimation(this);
    m_advancedAnimation->setDuration(160);
    m_advancedAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_advancedAnimation, &QVariantAnimation::valueChanged, this,
            [this, disclosure](const QVariant &value) {
                // Progress runs from 0 for closed to 1 for open, and the height limit follows it:
                // with a size hint of 400 px, 0.5 gives 200 px. At 1 the limit is lifted so that
                // the content can grow later, for example when a warning appears. At 0 the content
                // is hidden, which also takes its controls out of the Tab order.
                const qreal progress = value.toReal();
                disclosure->setTurn(m_motion && m_motion->reduceMotion() ? 0 : progress);
                const int full = m_advancedContent->sizeHint().height();
                m_advancedContent->setMaximumHeight(progress >= 1 ? QWIDGETSIZE_MAX : int(full * progress));
                m_advancedContent->setVisible(progress > 0);
            });
    setWidget(m_content);
}

void AIProfileEditorView::setAdvancedShown(bool animated)
{
    const bool expanded = m_model->advancedExpanded();
    static_cast<DisclosureButton *>(m_advancedButton)->setExpandedState(expanded);
    const bool reduce = m_motion && m_motion->reduceMotion();
    // Stopped before anything is set, or a later step of the running animation would overwrite the
    // new state.
    m_advancedAnimation->stop();
    if (!animated || reduce) {
        static_cast<DisclosureButton *>(m_advancedButton)->setTurn(expanded && !reduce ? 1 : 0);
        // An animation that was stopped halfway leaves a partial height limit behind, so it is
        // lifted here.
        m_advancedContent->setMaximumHeight(QWIDGETSIZE_MAX);
        m_advancedContent->setVisible(expanded);
        return;
    }
    m_advancedAnimation->setStartValue(expanded ? 0.0 : 1.0);
    m_advancedAnimation->setEndValue(expanded ? 1.0 : 0.0);
    m_advancedAnimation->start();
}

void AIProfileEditorView::openProviderMenu()
{
    auto *menu = new QMenu(this);
    // A menu is made for each opening, so its rows reflect the current buffer, and it deletes
    // itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("providerMenu"));
    menu->setMaximumWidth(560);
    Accessibility::setLabel(menu, QStringLiteral("Provider & Tool"));
    for (const AIProfileEditorModel::ProviderRow &entry : m_model->providerRows()) {
        auto *action = new QWidgetAction(menu);
        auto *row = new BackendMenuRow(entry.backend, entry.isSelected);
        // The action takes ownership of the row, which is why the row is made without a parent.
        action->setDefaultWidget(row);
        action->setText(Text::providerMenuTitle(entry.backend));
        action->setCheckable(true);
        action->setChecked(entry.isSelected);
        // Copied for the closure, which runs after the loop and its entry are gone.
        const AIBackend backend = entry.backend;
        connect(action, &QAction::triggered, this, [this, backend] { m_model->selectBackend(backend); });
        menu->addAction(action);
    }
    // The menu does not highlight embedded widgets by itself, so each row is told through a
    // property whether it is the hovered one. The others are set to false in the same pass, which
    // clears the previous highlight. A changed property does not repaint a row, so update is
    // called as well.
    connect(menu, &QMenu::hovered, menu, [menu](QAction *hovered) {
        for (QAction *action : menu->actions())
            if (auto *widgetAction = qobject_cast<QWidgetAction *>(action)) {
                QWidget *row = widgetAction->defaultWidget();
                row->setProperty("highlighted", action == hovered);
                row->update();
            }
    });
    // The menu never takes Qt's focus from the button: once it has closed (and a choice has
    // changed what the button says), the reader is told the button has the keyboard again.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { Accessibility::tellFocusBack(m_providerButton); }, Qt::QueuedConnection);
    });
    // popup returns at once, so the closures above run later and the menu cannot be a local
    // object. It opens at the button's lower left corner.
    menu->popup(m_providerButton->mapToGlobal(QPoint(0, m_providerButton->height())));
    // With the first entry active, the arrow keys and Return work straight away.
    if (!menu->actions().isEmpty())
        menu->setActiveAction(menu->actions().first());
}

void AIProfileEditorView::refreshProviderLabel()
{
    const AIProfile &edited = m_model->edited();
    const std::pair<bool, AIBackend> shown{m_model->providerSelected(), edited.backend};
    // refresh comes here after each edit, so the label is made again only when the backend or the
    // chosen flag differs. Without this check, typing in any field would replace the label widget.
    if (m_providerShown == shown)
        return;
    m_providerShown = shown;
    static_cast<ProviderButton *>(m_providerButton)
        ->showLabel(shown.first ? std::optional<AIBackend>(shown.second) : std::nullopt);
    const QString providerTitle =
        shown.first ? Text::providerLabelTitle(shown.second) : QString(Text::providerPlaceholderTitle);
    Accessibility::setValue(m_providerButton, providerTitle);
    // Readers do not read a button's value: the description carries the choice.
    Accessibility::setHint(m_providerButton, providerTitle);
}

// Copies the buffer into the controls after every change, including changes the user is still
// typing. A step added here should therefore write only what differs, or block the control's
// signals, or it will move the cursor or feed the value back as an edit.
void AIProfileEditorView::refresh()
{
    const AIProfile &edited = m_model->edited();
    const bool chosen = m_model->providerSelected();
    const bool api = edited.backend == AIBackend::openAICompatibleAPI;

    // While the name is being edited the field keeps the user's text, even if a new stored copy
    // has changed the buffer.
    if (m_name->text() != edited.name && !m_name->isEditing())
        m_name->setText(edited.name);
    static_cast<DefaultButton *>(m_makeDefault)->setIsDefault(edited.isDefault);
    m_failure->setText(m_model->failure());
    m_failure->setVisible(!m_model->failure().isEmpty());

    refreshProviderLabel();
    m_modelRow->setVisible(chosen);
    fillPicker(m_modelPicker, m_model->modelChoices(), m_model->modelSelection(), true);
    m_modelIDRow->setVisible(chosen && m_model->isModelCustom());
    m_modelID->setPlaceholderText(Text::modelIDPlaceholder(edited.backend));
    setTextIfDifferent(m_modelID, edited.model);

    m_apiSection->setVisible(chosen && api);
    // The API fields are filled only while they are shown. Choosing that backend emits
    // editedChanged, so they get their values at the moment they appear.
    if (chosen && api) {
        const QList<ModelCatalog::ServicePreset> presets = m_model->baseURLPresets();
        QList<Keys::Choice> choices;
        for (const ModelCatalog::ServicePreset &preset : presets)
            choices.append({preset.name, preset.id});
        choices.append({QStringLiteral("Custom"), Keys::customBaseURL});
        const QString selection = Keys::baseURLSelection(edited, presets);
        fillPicker(m_baseURL, choices, selection, true);
        m_customURLRow->setVisible(selection == Keys::customBaseURL);
        setTextIfDifferent(m_customURL, Keys::textBinding(Keys::baseURL).read(edited));
        setTextIfDifferent(m_apiKeyEnv, Keys::textBinding(Keys::apiKeyEnv).read(edited));
        // The field counts as modified from the first typed character until editingFinished, and a
        // refresh in between must not replace the half-typed key. After that the buffer decides,
        // so the field empties once the key has moved to the keychain and "apiKey" reads "".
        if (!m_apiKey->isModified())
            setTextIfDifferent(m_apiKey, Keys::textBinding(Keys::apiKey).read(edited));
        const bool stored = Keys::hasStoredAPIKey(edited);
        m_apiKey->setPlaceholderText(stored ? QString() : Text::apiKeyPlaceholder);
        Accessibility::setValue(m_apiKey, stored ? Text::storedAPIKeyValue : QString());
        m_apiKeyOverlay->setVisible(stored && m_apiKey->text().isEmpty());
        // The overlay belongs to no layout, so its size is set by hand and follows the field's
        // current height.
        m_apiKeyOverlay->resize(m_apiKeyOverlay->sizeHint().width(), m_apiKey->height());
    }

    m_advancedBlock->setVisible(chosen);
    static_cast<DisclosureButton *>(m_advancedButton)->setSubtitle(Text::advancedSubtitle(edited.backend));
    // Rebuilding deletes the fields, including one that has the focus, so it happens only for
    // another backend. The call after it runs either way, and that call gives newly made controls
    // their values.
    if (m_sectionsBackend != edited.backend)
        rebuildBackendSections();
    refreshBackendSections();
    const QString prompt = m_model->systemPromptText();
    if (m_systemPrompt->toPlainText() != prompt) {
        const QSignalBlocker blocker(m_systemPrompt);
        m_systemPrompt->setPlainText(prompt);
    }
}

// Replaces the sections with those of the buffer's backend: run limits, then API or CLI settings,
// and for a CLI also the option lines from its table. Controls are made without values and leave
// closures in m_sectionRefreshers that read the buffer, so refreshBackendSections has to run
// afterwards, as it does in refresh.
void AIProfileEditorView::rebuildBackendSections()
{
    const AIBackend backend = m_model->edited().backend;
    m_sectionsBackend = backend;
    // The closures hold plain pointers to the widgets deleted below, so they are dropped first.
    m_sectionRefreshers.clear();
    // Direct children are enough, because deleting a section deletes what is inside it. A
    // recursive list would still name those inner widgets after they were gone.
    for (QWidget *old : m_backendSections->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete old;
    auto *layout = static_cast<QVBoxLayout *>(m_backendSections->layout());

    // Ties a text field to one settings key in both directions: typing writes the key, and the
    // stored closure reads it back. The key is captured by value because both closures outlive
    // this call.
    const auto bindText = [this](QLineEdit *field, const QString &key) {
        connect(field, &QLineEdit::textEdited, this, [this, key](const QString &text) {
            m_model->edit([&](AIProfile &p) { Keys::textBinding(key).write(p, text); });
        });
        m_sectionRefreshers.append([this, field, key] {
            setTextIfDifferent(field, Keys::textBinding(key).read(m_model->edited()));
        });
    };

    // Run limits.
    QVBoxLayout *rows = nullptr;
    QWidget *limits = sectionBlock(Text::runLimitsSection, m_backendSections, &rows);
    auto *timeout = textField(QStringLiteral("Timeout seconds"), Text::timeoutPlaceholder(backend), limits);
    bindText(timeout, Keys::timeoutSeconds);
    rows->addWidget(fieldRow(QStringLiteral("Timeout seconds"), timeout, limits));
    rows->addWidget(captionLine(Text::timeoutCaption(backend), limits));
    layout->addWidget(limits);

    const bool api = backend == AIBackend::openAICompatibleAPI;
    QWidget *settings =
        sectionBlock(api ? Text::apiSettingsSection : Text::cliSettingsSection, m_backendSections, &rows);
    auto *session = textField(QStringLiteral("Session ID"), Text::sessionIDPlaceholder(backend), settings);
    bindText(session, Keys::sessionIDKey(backend));
    rows->addWidget(fieldRow(QStringLiteral("Session ID"), session, settings));
    if (api) {
        rows->addWidget(captionLine(Text::apiUserCaption, settings));
        auto *temperature = textField(QStringLiteral("Temperature"), QStringLiteral("0.7"), settings);
        bindText(temperature, Keys::temperature);
        rows->addWidget(fieldRow(QStringLiteral("Temperature"), temperature, settings));
        auto *maxTokens = textField(QStringLiteral("Max tokens"), QStringLiteral("2048"), settings);
        bindText(maxTokens, Keys::maxTokens);
        rows->addWidget(fieldRow(QStringLiteral("Max tokens"), maxTokens, settings));
    } else {
        auto *directory =
            textField(QStringLiteral("Change Directory"), Text::changeDirectoryPlaceholder, settings);
        // Not tied with bindText, because for codex the value may come from the legacy keys and a
        // write has to remove them. The special binding does both.
        connect(directory, &QLineEdit::textEdited, this, [this](const QString &text) {
            m_model->edit([&](AIProfile &p) { Keys::changeDirectoryBinding().write(p, text); });
        });
        m_sectionRefreshers.append([this, directory] {
            setTextIfDifferent(directory, Keys::changeDirectoryBinding().read(m_model->edited()));
        });
        rows->addWidget(fieldRow(QStringLiteral("Change Directory"), directory, settings));
        auto *executable = textField(QStringLiteral("Executable Path (optional)"),
                                     Text::executablePathPlaceholder, settings);
        bindText(executable, Keys::executablePath);
        rows->addWidget(fieldRow(QStringLiteral("Executable Path (optional)"), executable, settings));
        QWidget *note = warningLine(QString(), settings);
        note->setObjectName(QStringLiteral("availabilityNote"));
        // The note starts with an empty text, and the closure below fills it and shows or hides it
        // at each refresh.
        auto *noteText = note->findChild<QLabel *>();
        m_sectionRefreshers.append([this, note, noteText] {
            const std::optional<QString> warning = m_model->availabilityWarning();
            noteText->setText(warning.value_or(QString()));
            note->setVisible(bool(warning));
        });
        rows->addWidget(note);
        QWidget *settingNote = warningLine(QString(), settings);
        settingNote->setObjectName(QStringLiteral("settingNote"));
        auto *settingNoteText = settingNote->findChild<QLabel *>();
        // This note is worked out from the edit buffer, so it changes while the user types,
        // whereas the availability note shows the status kept for the profile's id.
        m_sectionRefreshers.append([this, settingNote, settingNoteText] {
            const QString warning = m_model->settingWarning();
            settingNoteText->setText(warning);
            settingNote->setVisible(!warning.isEmpty());
        });
        rows->addWidget(settingNote);
        for (const Text::OptionLine &line : Text::backendOptionLines(backend)) {
            switch (line.kind) {
            case Text::OptionLine::Kind::toggle: {
                auto *toggle = new SwitchButton(settings);
                Accessibility::setLabel(toggle, line.label);
                toggle->setToolTip(line.toggleToolTip);
                const Keys::FlagBinding binding = Keys::flagBinding(line.key, line.fallback);
                // A switch has no half-typed state, so its value is stored at once. editAndSave
                // also stores text that was still waiting for the delay.
                connect(toggle, &QAbstractButton::toggled, this, [this, binding](bool on) {
                    m_model->editAndSave([&](AIProfile &p) { binding.write(p, on); });
                });
                m_sectionRefreshers.append([this, toggle, binding] {
                    // toggled also fires when code changes the switch, so without the blocker
                    // showing a value would save it as if the user had flipped it.
                    const QSignalBlocker blocker(toggle);
                    toggle->setChecked(binding.read(m_model->edited()));
                });
                // fieldRow stretches its control across the column, so the switch sits in a holder
                // that takes the extra width.
                auto *holder = new QWidget(settings);
                auto *holderLayout = new QHBoxLayout(holder);
                holderLayout->setContentsMargins(0, 0, 0, 0);
                holderLayout->addWidget(toggle);
                holderLayout->addStretch(1);
                QWidget *row = fieldRow(line.label, holder, settings);
                // fieldRow has registered the holder under this label. The switch replaces it, so
                // control returns the widget that can be operated.
                m_controls.insert(line.label, toggle);
                rows->addWidget(row);
                break;
            }
            case Text::OptionLine::Kind::text: {
                auto *field = textField(line.label, line.text, settings);
                bindText(field, line.key);
                rows->addWidget(fieldRow(line.label, field, settings));
                break;
            }
            case Text::OptionLine::Kind::picker: {
                auto *picker = new QComboBox(settings);
                Accessibility::setLabel(picker, line.label);
                const QString key = line.key;
                // With the values low and high the picker has three entries, tagged "", low and
                // high. A stored value outside them, such as max, gets a fourth entry from
                // fillPicker, so it is shown and not lost.
                const QList<Keys::Choice> choices =
                    Keys::choiceOptions(QStringLiteral("Default"), line.values);
                connect(picker, &QComboBox::activated, this, [this, picker, key](int index) {
                    const QString value = picker->itemData(index).toString();
                    m_model->edit([&](AIProfile &p) { Keys::textBinding(key).write(p, value); });
                });
                m_sectionRefreshers.append([this, picker, key, choices] {
                    fillPicker(picker, choices, Keys::textBinding(key).read(m_model->edited()), false);
                });
                rows->addWidget(fieldRow(line.label, picker, settings));
                break;
            }
            case Text::OptionLine::Kind::warning: {
                QWidget *warning = warningLine(line.text, settings);
                const QString key = line.key;
                // The warning is visible while the flag at its key is on, and a missing flag reads
                // as off. It follows the switch directly, since a flip changes the buffer and so
                // runs the refreshers.
                m_sectionRefreshers.append(
                    [this, warning, key] { warning->setVisible(m_model->edited().configFlag(key, false)); });
                rows->addWidget(warning);
                break;
            }
            case Text::OptionLine::Kind::caption:
                rows->addWidget(captionLine(line.text, settings));
                break;
            }
        }
    }
    layout->addWidget(settings);

    // Rebuilt after the system prompt was made: put them back between the disclosure and it.
    QWidget *previous = m_advancedButton;
    for (QWidget *widget : m_backendSections->findChildren<QWidget *>()) {
        // Passes over widgets that Tab does not stop at and those that hand their focus to another
        // widget.
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy())
            continue;
        // setTabOrder links two widgets, so the chain is built pair by pair: disclosure to the
        // first field, first to second, and at the end the last one to the system prompt.
        setTabOrder(previous, widget);
        previous = widget;
    }
    setTabOrder(previous, m_systemPrompt);
}

// Runs the stored closures without rebuilding anything, so it is cheap enough for each edit and
// for availability changes.
void AIProfileEditorView::refreshBackendSections()
{
    for (const auto &refresh : m_sectionRefreshers)
        refresh();
}

// Gives null for an unknown label and also for a control hidden within the editor, for example
// inside a closed Advanced block. Visibility is judged relative to the editor, so the answer does
// not depend on the window being on screen.
QWidget *AIProfileEditorView::control(const QString &label) const
{
    QWidget *found = m_controls.value(label);
    return found && found->isVisibleTo(const_cast<AIProfileEditorView *>(this)) ? found : nullptr;
}

// Unlike control, this returns the row even while it is hidden, and null for an unknown label.
QWidget *AIProfileEditorView::row(const QString &label) const
{
    return m_rows.value(label);
}

// Describes the form as text by reading the object names that the builder functions set, so
// renaming one of them drops its line. The prefix is cut off by length: "row:Model" gives "Model"
// after 4 characters, and "section:" takes 8. Hidden widgets are left out, judged relative to the
// content widget.
QStringList AIProfileEditorView::visibleLines() const
{
    QStringList lines;
    const auto visible = [this](QWidget *widget) { return widget->isVisibleTo(m_content); };
    for (QWidget *widget : m_content->findChildren<QWidget *>()) {
        if (!visible(widget))
            continue;
        const QString name = widget->objectName();
        if (name.startsWith(u"row:"))
            lines.append(name.mid(4));
        else if (name == u"warningLine" || name == u"availabilityNote")
            lines.append(QStringLiteral("warning: ") + widget->findChild<QLabel *>()->text());
        else if (name == u"captionLine")
            lines.append(QStringLiteral("caption: ") + static_cast<QLabel *>(widget)->text());
        else if (name.startsWith(u"section:"))
            lines.append(QStringLiteral("section: ") + name.mid(8));
    }
    return lines;
}
