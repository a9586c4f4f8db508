/*
 * Shows one trigger as a scrolling form and keeps that form in step with TriggerEditorModel.
 * build() makes the lasting widgets once and turns clicks and typing into model calls; the
 * constructor then ties the model's change signals to refresh(), which copies the model's state
 * into the widgets. Handlers therefore change the model and leave the display to refresh(). Prompt
 * rows and search results vary in number, so refreshPromptRows() and refreshResults() make them
 * anew and call orderTabs() to fit them into the keyboard order. build() has to run before the
 * first refresh(), which uses the widgets it makes.
 */
#include "Views/Triggers/TriggerEditorView.h"

#include "Views/Controls/EditableNameField.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/PathLineEdit.h"
#include "Views/Controls/PlainSymbolButton.h"
#include "Views/Controls/PromptAvatarView.h"
#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "Views/Triggers/TriggerAdvancedSettings.h"
#include "Views/Triggers/TriggerEditorModel.h"
#include "Views/Triggers/TriggerEditorParts.h"
#include "Views/Triggers/TriggerFileTypeChips.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace TriggerEditorParts;

namespace {

// The 1 × 18 bar between the header's summary labels.
class SummarySeparator final : public QWidget {
public:
    explicit SummarySeparator(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(1, 18);
        // The bar is decoration between labels that speak for themselves, so assistive technology
        // skips it.
        Accessibility::setHidden(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The colour is looked up on each paint, so a repaint is enough to follow a palette
        // change.
        painter.fillRect(rect(), Theme::faded(Theme::colorFor(this, ThemeColor::secondaryLabel), 0.22));
    }
};

// One of the picker's results: "plus.circle" and the prompt's name across the whole row.
class ResultButton final : public ReturnKeyButton<QAbstractButton> {
public:
    // QAbstractButton draws nothing itself, so paintEvent() below supplies the whole look. The
    // text set here is both what it draws and, through the label, what a screen reader announces.
    ResultButton(const QString &name, QWidget *parent) : ReturnKeyButton(parent)
    {
        setText(name);
        // Strong focus lets both Tab and a click reach the row; orderTabs() puts it in the Tab
        // chain after the search controls.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        Accessibility::setLabel(this, name);
        Symbols::tag(this, QStringLiteral("plus.circle"));
    }
    QSize sizeHint() const override
    {
        // The height is one body line plus 14 px, so a 16 px line gives a 30 px row. The width is
        // only a hint, because the Expanding policy lets the layout stretch the row across the
        // box.
        return {200, QFontMetrics(Theme::font(TextStyle::body)).height() + 14};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Focus and hover share this tint. No style draws a focus frame here, so without it a
        // keyboard user could not tell which row Return would act on.
        if (hasFocus() || underMouse())
            painter.fillRect(rect(), Theme::faded(Theme::colorFor(this, ThemeColor::accent), 0.12));
        const qreal side = Symbols::boxSize(13);
        Symbols::paint(painter, QRectF(10, (height() - side) / 2, side, side), QStringLiteral("plus.circle"),
                       Theme::colorFor(this, ThemeColor::accent));
        painter.setPen(Theme::colorFor(this, ThemeColor::label));
        painter.setFont(Theme::font(TextStyle::body));
        // The text starts 8 px after the symbol and ends 10 px before the right edge: 10 + side +
        // 8 + (width - side - 28) = width - 10.
        const QRectF textRect(10 + side + 8, 0, width() - side - 28, height());
        painter.drawText(
            textRect, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(painter.font()).elidedText(text(), Qt::ElideRight, int(textRect.width())));
    }
};

// Makes a line edit that blends into the box around it. `Field` lets a caller pick a QLineEdit
// subclass, as the folder field does with PathLineEdit, while the result is still handed back as a
// plain QLineEdit. The parent owns the field.
template <typename Field = QLineEdit>
QLineEdit *plainField(const QString &placeholder, const QString &label, const QFont &font, QWidget *parent)
{
    auto *field = new Field(parent);
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setFont(font);
    // The palette is copied, changed and set again. A transparent base lets the box's fill show
    // through where the field would otherwise paint its own background.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    // The placeholder vanishes once text is typed and may be just a sample, such as
    // "/path/to/folder", so the accessible name is given separately.
    Accessibility::setLabel(field, label);
    return field;
}

// Maps each event to its chip's text and symbol, in left-to-right order. An event not listed gets
// no chip. orderTabs() starts from the fileDeleted chip because it is last here, so a change of
// order or a new last entry needs a matching change there.
const QList<std::pair<WatchedFolderEvent, std::pair<QString, QString>>> &eventChipTable()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<std::pair<WatchedFolderEvent, std::pair<QString, QString>>> table{
        {WatchedFolderEvent::fileAdded, {QStringLiteral("Added"), QStringLiteral("plus.circle")}},
        {WatchedFolderEvent::fileUpdated, {QStringLiteral("Updated"), QStringLiteral("square.and.pencil")}},
        {WatchedFolderEvent::fileDeleted, {QStringLiteral("Deleted"), QStringLiteral("trash")}},
    };
    return table;
}

} // namespace

TriggerEditorView::TriggerEditorView(TriggerEditorModel *model, Theme *theme, Motion *motion, QWidget *parent)
    : QScrollArea(parent), m_model(model), m_theme(theme), m_motion(motion)
{
    setObjectName(QStringLiteral("TriggerEditorView"));
    // The view takes ownership: the model is destroyed as its child, so nothing else may own it as
    // well.
    model->setParent(this);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Tab goes to the controls, never to the scroll area itself.
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Content wider than the viewport could not be scrolled to, which is why the long texts built
    // below wrap or elide.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Comes before the connections, so no model signal can reach refresh() while the widgets are
    // still being made.
    build();
    // These five signals all run the whole refresh() instead of updating one part. It can
    // therefore run at each keystroke, and must not disturb a field the user is typing in.
    connect(m_model, &TriggerEditorModel::editedChanged, this, &TriggerEditorView::refresh);
    connect(m_model, &TriggerEditorModel::promptsChanged, this, &TriggerEditorView::refresh);
    connect(m_model, &TriggerEditorModel::validationErrorChanged, this, &TriggerEditorView::refresh);
    connect(m_model, &TriggerEditorModel::saveErrorChanged, this, &TriggerEditorView::refresh);
    connect(m_model, &TriggerEditorModel::promptSearchQueryChanged, this, &TriggerEditorView::refresh);
    // The model and the presenter are both children of the view, so the model can be destroyed
    // while the presenter still holds these callbacks. The QPointer is then null: the first
    // callback reports no question and the second does nothing.
    const QPointer<TriggerEditorModel> bound(m_model);
    m_removal = new DestructiveConfirmationPresenter(
        this,
        [bound]() -> std::optional<DestructiveConfirmation> {
            return bound ? bound->promptRemovalQuestion() : std::nullopt;
        },
        [bound] {
            if (bound)
                bound->setPromptPendingRemoval(std::nullopt);
        });
    m_removal->setParent(this);
    // A pending removal is not part of the form, so this signal goes to the presenter and not to
    // refresh().
    connect(m_model, &TriggerEditorModel::promptPendingRemovalChanged, m_removal,
            &DestructiveConfirmationPresenter::refresh);
    // The connections report later changes only; this call fills the form with the state the model
    // already has.
    refresh();
}

// Lays out the header, four numbered cards and the advanced section from top to bottom, then
// connects the controls and adds the shortcuts. Creation order matters: orderTabs() relinks only
// from the last event chip onwards, so the controls before it are visited by Tab in the order they
// are made here.
void TriggerEditorView::build()
{
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("triggerEditorContent"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(20, 14, 20, 20);
    m_column->setSpacing(16);
    // Called once the column layout is installed, since QScrollArea expects the layout to be in
    // place by then.
    setWidget(m_content);

    // Header.
    auto *header = new QWidget(m_content);
    header->setObjectName(QStringLiteral("triggerHeader"));
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(14);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(16);
    m_name = new EditableNameField(QStringLiteral("Untitled trigger"), std::nullopt, header);
    m_name->setAccessibleLabel(QStringLiteral("Trigger name"));
    // The stretch of 1 gives the name all the width the two buttons leave free.
    titleRow->addWidget(m_name, 1, Qt::AlignTop);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->setContentsMargins(0, 1, 0, 0);
    m_enable = new EnableButton(header);
    m_enable->setObjectName(QStringLiteral("enableTriggerButton"));
    auto *trash = new TrashButton(header);
    trash->setObjectName(QStringLiteral("deleteTriggerButton"));
    Accessibility::setLabel(trash, QStringLiteral("Delete trigger"));
    // The tooltip spells out the shortcut registered at the end of build(), as do those of the
    // choose button and the prompt search. Change the text and the key together.
    trash->setToolTip(QStringLiteral("Delete trigger (Ctrl+Delete)"));
    m_delete = trash;
    actions->addWidget(m_enable);
    actions->addWidget(m_delete);
    titleRow->addLayout(actions);
    headerColumn->addLayout(titleRow);

    auto *summary = new QVBoxLayout;
    summary->setSpacing(10);
    auto *folderLine = new QHBoxLayout;
    folderLine->setSpacing(6);
    folderLine->addWidget(new SymbolView(QStringLiteral("folder"), 13, SymbolWeight::medium,
                                         ThemeColor::secondaryLabel, header));
    // Eliding in the middle keeps both ends of a long path readable, for example
    // "/home/…/Invoices", where the last folder usually tells the most.
    m_folderSummary = new ElidedLabel(QString(), Theme::font(13, QFont::Medium), ThemeColor::secondaryLabel,
                                      ElidedLabel::Options{.elide = Qt::ElideMiddle}, header);
    m_folderSummary->setObjectName(QStringLiteral("folderSummary"));
    folderLine->addWidget(m_folderSummary, 1);
    summary->addLayout(folderLine);
    auto *chipsRow = new QHBoxLayout;
    chipsRow->setSpacing(10);
    m_status = new StatusChip(header);
    m_status->setObjectName(QStringLiteral("triggerStatusChip"));
    chipsRow->addWidget(m_status);
    chipsRow->addWidget(new SummarySeparator(header));
    chipsRow->addWidget(new SymbolView(QStringLiteral("clock"), 13, SymbolWeight::regular,
                                       ThemeColor::secondaryLabel, header));
    // Read aloud by their own words, unlike the rows whose item already names them.
    ElidedLabel::Options summaryText = ElidedLabel::rowText();
    summaryText.namesItself = true;
    m_events = new ElidedLabel(QString(), Theme::font(13, QFont::Normal), ThemeColor::secondaryLabel,
                               summaryText, header);
    m_events->setObjectName(QStringLiteral("eventsSummary"));
    // Natural width, giving way (down to nothing) before the status chip does.
    m_events->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    chipsRow->addWidget(m_events);
    chipsRow->addWidget(new SummarySeparator(header));
    chipsRow->addWidget(new SymbolView(QStringLiteral("chart.bar.fill"), 13, SymbolWeight::regular,
                                       ThemeColor::secondaryLabel, header));
    m_promptCount = new ElidedLabel(QString(), Theme::font(13, QFont::Normal), ThemeColor::secondaryLabel,
                                    summaryText, header);
    m_promptCount->setObjectName(QStringLiteral("promptCount"));
    // Maximum stops the label growing past its natural width, so the stretch at the end of the row
    // takes the spare space and the items stay together on the left.
    m_promptCount->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    chipsRow->addWidget(m_promptCount);
    chipsRow->addStretch(1);
    summary->addLayout(chipsRow);
    headerColumn->addLayout(summary);
    auto *sentence =
        new ThemedLabel(QStringLiteral("Watches the folder above and runs the selected prompts when "
                                       "matching files are added, updated, or deleted."),
                        ThemeColor::secondaryLabel, header);
    sentence->setFont(Theme::font(TextStyle::subheadline));
    sentence->setWordWrap(true);
    headerColumn->addWidget(sentence);
    // Empty for now; refresh() shows it only while the model has a save error. A hidden widget
    // takes no room in the layout.
    m_saveError = new ThemedLabel(QString(), ThemeColor::red, header);
    m_saveError->setObjectName(QStringLiteral("saveFailure"));
    m_saveError->setWordWrap(true);
    m_saveError->setFont(Theme::font(TextStyle::caption));
    headerColumn->addWidget(m_saveError);
    m_column->addWidget(header);

    // Makes a card and appends it to the column at once, so the order of the calls is the order on
    // screen. The first call yields the object name "section1" and the property "1 Watch folder",
    // which sectionTitles() reads back.
    const auto numberedCard = [this](int number, const QString &title, const QString &subtitle) {
        auto *card = new Card(m_content);
        card->setObjectName(QStringLiteral("section%1").arg(number));
        card->setProperty("sectionTitle", QStringLiteral("%1 %2").arg(number).arg(title));
        card->content()->addLayout(numberedSectionHeader(number, title, subtitle, card));
        m_column->addWidget(card);
        return card;
    };

    // 1 Watch folder.
    Card *folderCard = numberedCard(1, QStringLiteral("Watch folder"),
                                    QStringLiteral("The folder to watch for file changes."));
    auto *folderBox = new Card(folderCard, true);
    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(12);
    // A border opacity of 0 leaves only the 10 % accent fill visible.
    auto *tile = new RoundedBox(ThemeColor::accent, 0.10, ThemeColor::accent, 0, folderBox);
    tile->setFixedSize(32, 32);
    auto *tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(
        new SymbolView(QStringLiteral("folder"), 17, SymbolWeight::medium, ThemeColor::accent, tile), 0,
        Qt::AlignCenter);
    Accessibility::setHidden(tile);
    folderRow->addWidget(tile);
    m_folderField =
        plainField<PathLineEdit>(QStringLiteral("/path/to/folder"), QStringLiteral("Watched folder path"),
                                 Theme::font(14, QFont::DemiBold), folderBox);
    m_folderField->setObjectName(QStringLiteral("watchedFolderField"));
    m_folderField->setMinimumWidth(0);
    folderRow->addWidget(m_folderField, 1);
    m_choose = new ReturnKeyButton<QPushButton>(folderBox);
    m_choose->setText(QStringLiteral("Choose..."));
    m_choose->setObjectName(QStringLiteral("chooseFolderButton"));
    m_choose->setToolTip(QStringLiteral("Choose watched folder (Alt+C)"));
    Accessibility::setLabel(m_choose, QStringLiteral("Choose..."));
    // "Choose..." alone does not say what is chosen, so the hint adds it while the name stays
    // equal to the visible text.
    Accessibility::setHint(m_choose, QStringLiteral("Choose watched folder"));
    m_choose->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    folderRow->addWidget(m_choose);
    folderBox->content()->addLayout(folderRow);
    folderCard->content()->addWidget(folderBox);
    m_ownFilesNote = new ThemedLabel(QString(), ThemeColor::secondaryLabel, folderCard);
    m_ownFilesNote->setObjectName(QStringLiteral("ownFilesNote"));
    m_ownFilesNote->setWordWrap(true);
    m_ownFilesNote->setFont(Theme::font(TextStyle::caption));
    m_ownFilesNote->setVisible(false);
    folderCard->content()->addWidget(m_ownFilesNote);

    // 2 When to run.
    Card *eventsCard =
        numberedCard(2, QStringLiteral("When to run"), QStringLiteral("Run the trigger when a file is:"));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    int column = 0;
    for (const auto &[event, look] : eventChipTable()) {
        auto *chip = new SelectionChip(look.first, look.second, m_theme, eventsCard);
        chip->setObjectName(QStringLiteral("eventChip:") + rawValue(event));
        m_chips.insert(event, chip);
        // Each chip gets a column with the same stretch, so they share the spare width evenly.
        // `column` moves on only after both calls have used it: 0, 1, then 2.
        grid->addWidget(chip, 0, column);
        grid->setColumnStretch(column++, 1);
        // The event is copied under a new name because C++17 does not let a lambda capture a
        // structured binding. The click only tells the model; refresh() sets the chip's selected
        // look.
        connect(chip, &QAbstractButton::clicked, this, [this, e = event] { m_model->toggleEvent(e); });
    }
    eventsCard->content()->addLayout(grid);

    // 3 Prompts to run.
    Card *promptsCard =
        numberedCard(3, QStringLiteral("Prompts to run"), QStringLiteral("Select the prompts to run."));
    // The rows have a box of their own so that an empty list can be hidden as a whole, and so that
    // refreshPromptRows() can ask whether the focus lies inside it.
    m_promptRowsBox = new QWidget(promptsCard);
    m_promptRows = new QVBoxLayout(m_promptRowsBox);
    m_promptRows->setContentsMargins(0, 0, 0, 0);
    m_promptRows->setSpacing(10);
    promptsCard->content()->addWidget(m_promptRowsBox);
    // Holds the symbol and the message together, so one visibility switch covers both.
    m_validationRow = new QWidget(promptsCard);
    auto *validationLine = new QHBoxLayout(m_validationRow);
    validationLine->setContentsMargins(0, 0, 0, 0);
    validationLine->setSpacing(5);
    validationLine->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 11,
                                             SymbolWeight::regular, ThemeColor::red, m_validationRow));
    m_validation = new ThemedLabel(QString(), ThemeColor::red, m_validationRow);
    m_validation->setObjectName(QStringLiteral("promptValidation"));
    m_validation->setFont(Theme::font(TextStyle::caption));
    m_validation->setWordWrap(true);
    validationLine->addWidget(m_validation, 1);
    promptsCard->content()->addWidget(m_validationRow);

    auto *addBox = new RoundedBox(ThemeColor::accent, 0.04, ThemeColor::accent, 0.75, promptsCard);
    addBox->setObjectName(QStringLiteral("addPromptBox"));
    auto *addColumn = new QVBoxLayout(addBox);
    addColumn->setContentsMargins(12, 10, 12, 10);
    addColumn->setSpacing(7);
    auto *addTitle = new QHBoxLayout;
    addTitle->setSpacing(5);
    addTitle->addWidget(new SymbolView(QStringLiteral("plus.circle"), 11, SymbolWeight::semibold,
                                       ThemeColor::accent, addBox));
    auto *addLabel = new ThemedLabel(QStringLiteral("Add a prompt"), ThemeColor::accent, addBox);
    addLabel->setFont(Theme::font(11, QFont::DemiBold));
    addTitle->addWidget(addLabel, 1);
    addColumn->addLayout(addTitle);
    auto *searchLine = new QHBoxLayout;
    searchLine->setSpacing(8);
    searchLine->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 13, SymbolWeight::regular,
                                         ThemeColor::secondaryLabel, addBox));
    m_promptSearch = plainField(QStringLiteral("Search prompts..."), QStringLiteral("Search prompts"),
                                Theme::font(13, QFont::Medium), addBox);
    m_promptSearch->setObjectName(QStringLiteral("promptSearchField"));
    m_promptSearch->setMinimumHeight(22);
    m_promptSearch->setToolTip(QStringLiteral("Add a prompt (Alt+A)"));
    searchLine->addWidget(m_promptSearch, 1);
    m_clearPromptSearch = new PlainSymbolButton(QStringLiteral("xmark.circle.fill"), 13, 18,
                                                ThemeColor::secondaryLabel, SymbolWeight::regular, addBox);
    m_clearPromptSearch->setObjectName(QStringLiteral("clearPromptSearchButton"));
    Accessibility::setLabelAndToolTip(m_clearPromptSearch, QStringLiteral("Clear search"));
    searchLine->addWidget(m_clearPromptSearch);
    addColumn->addLayout(searchLine);
    promptsCard->content()->addWidget(addBox);

    m_results =
        new RoundedBox(ThemeColor::controlBackground, 1, ThemeColor::secondaryLabel, 0.16, promptsCard);
    m_results->setObjectName(QStringLiteral("promptResults"));
    Accessibility::setLabel(m_results, QStringLiteral("Matching prompts"));
    m_resultsLayout = new QVBoxLayout(m_results);
    // Without margins or spacing, a result's highlight reaches the edges of the box and of its
    // neighbours.
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(0);
    promptsCard->content()->addWidget(m_results);

    // 4 File type filters.
    Card *fileTypesCard = numberedCard(4, QStringLiteral("File type filters"),
                                       QStringLiteral("Only run for files of these types."));
    m_fileTypes = new TriggerFileTypeChips(m_model, m_theme, fileTypesCard);
    fileTypesCard->content()->addWidget(m_fileTypes);

    // Advanced settings: no number; the disclosure draws its own header.
    m_advanced = new TriggerAdvancedSettings::Section(m_model, m_motion, m_content);
    m_column->addWidget(m_advanced);
    // The advanced content can be absent or replaced, so its controls have to be linked into the
    // Tab order again whenever it changes.
    connect(m_advanced, &TriggerAdvancedSettings::Section::contentChanged, this,
            &TriggerEditorView::orderTabs);
    // Takes the spare height of a tall window, so the cards keep their natural height at the top.
    m_column->addStretch(1);

    connect(m_name, &EditableNameField::textEdited, this,
            [this](const QString &text) { m_model->setName(text); });
    connect(m_enable, &QAbstractButton::clicked, this, [this] { m_model->toggleEnabled(); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { m_model->requestDelete(); });
    // QLineEdit emits textEdited for the user's edits and not for setText(), so refresh() can
    // write the path back without calling the model again.
    connect(m_folderField, &QLineEdit::textEdited, this, [this](const QString &text) {
        // The member pointer says which config field to write; refresh() reads the same one
        // through stringField().
        m_model->folderSettings().setStringField(&WatchedFolderConfig::folderPath, text);
    });
    connect(m_choose, &QAbstractButton::clicked, this, [this] { m_model->chooseFolder(); });
    connect(m_promptSearch, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_model->setPromptSearchQuery(text); });
    connect(m_clearPromptSearch, &QAbstractButton::clicked, this,
            [this] { m_model->setPromptSearchQuery(QString()); });
    // Return adds the first match, as a click on it would, and the keyboard stays in the search.
    connect(m_promptSearch, &QLineEdit::returnPressed, this, [this] {
        // This is the list refreshResults() draws from, so Return picks the top row. With no match
        // it does nothing.
        const QList<Prompt> matches = m_model->promptSearchResults();
        if (!matches.isEmpty())
            m_model->addPrompt(matches.first());
    });

    // The context limits each shortcut to times when the focus is in this view or a widget inside
    // it, so the same keys stay free elsewhere in the window. The view owns the shortcut.
    const auto shortcut = [this](const QKeySequence &keys, const std::function<void()> &action) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    // click() takes the same path as the mouse, including the button's clicked handler, and has no
    // effect on a disabled button.
    shortcut(QKeySequence(Qt::ALT | Qt::Key_E), [this] { m_enable->click(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { m_delete->click(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_C), [this] { m_choose->click(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_A),
             [this] { m_promptSearch->setFocus(Qt::ShortcutFocusReason); });
}

// Reads the label and not the model, so it gives what refresh() last wrote. The next two getters
// work the same way.
QString TriggerEditorView::folderSummary() const
{
    return m_folderSummary->text();
}

QString TriggerEditorView::eventsSummary() const
{
    return m_events->text();
}

QString TriggerEditorView::promptCount() const
{
    return m_promptCount->text();
}

// Goes through the layout, not the box's children. A replaced row leaves the layout at once but
// stays a child until deleteLater() takes effect, so a child search could still return it.
QList<QWidget *> TriggerEditorView::promptRows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_promptRows->count(); ++i)
        if (QWidget *row = m_promptRows->itemAt(i)->widget())
            rows.append(row);
    return rows;
}

// Finds each button by the object name set in refreshPromptRows(). If the names drift apart, the
// list holds null pointers, which orderTabs() would pass on.
QList<QAbstractButton *> TriggerEditorView::removeButtons() const
{
    QList<QAbstractButton *> buttons;
    for (QWidget *row : promptRows())
        buttons.append(row->findChild<QAbstractButton *>(QStringLiteral("removePromptButton")));
    return buttons;
}

// Direct children come in creation order, which is also top to bottom. Searching children works
// here because refreshResults() detaches old rows at once. Any other button placed directly in
// this box would count as a result.
QList<QAbstractButton *> TriggerEditorView::resultButtons() const
{
    return m_results->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
}

QStringList TriggerEditorView::sectionTitles() const
{
    QStringList titles;
    // The closing stretch has no widget and is skipped. isVisibleTo() asks whether a block would
    // show if the content did, so the answer holds even before the view is on screen.
    for (int i = 0; i < m_column->count(); ++i)
        if (QWidget *block = m_column->itemAt(i)->widget(); block && block->isVisibleTo(m_content))
            if (const QString title = block->property("sectionTitle").toString(); !title.isEmpty())
                titles.append(title);
    return titles;
}

// Copies the model's state into the widgets and writes nothing back. It can be called at any time
// after build().
void TriggerEditorView::refresh()
{
    const Trigger &edited = m_model->edited();
    if (m_name->text() != edited.name)
        m_name->setText(edited.name);
    m_enable->setEnabledState(edited.enabled);
    m_status->setEnabledState(edited.enabled);
    m_folderSummary->setText(m_model->folderSummaryText());
    m_events->setText(m_model->eventsSummaryText());
    m_promptCount->setText(m_model->promptCountText());
    m_saveError->setText(m_model->saveError());
    m_saveError->setVisible(!m_model->saveError().isEmpty());
    const QString path = m_model->folderSettings().stringField(&WatchedFolderConfig::folderPath);
    // Once the model holds the "/tmp/a" just typed, the texts match and the field is left alone.
    // An unconditional setText() would throw the cursor to the end in the middle of an edit. The
    // search field below has the same guard.
    if (m_folderField->text() != path)
        m_folderField->setText(path);
    m_ownFilesNote->setText(m_model->ownFilesNoteText());
    m_ownFilesNote->setVisible(!m_ownFilesNote->text().isEmpty());
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it)
        it.value()->setSelectedState(m_model->folderSettings().eventSelected(it.key()));
    m_fileTypes->refresh();
    refreshPromptRows();
    // The row follows has_value(), so the warning symbol never shows without an error being set.
    m_validation->setText(m_model->validationError().value_or(QString()));
    m_validationRow->setVisible(m_model->validationError().has_value());
    if (m_promptSearch->text() != m_model->promptSearchQuery())
        m_promptSearch->setText(m_model->promptSearchQuery());
    m_clearPromptSearch->setVisible(!m_model->promptSearchQuery().isEmpty());
    refreshResults();
}

// Brings the rows in line with the selected prompts. When the ids and their order are unchanged,
// only the two texts are updated, which keeps the widgets and the focus. With A, B on show, a new
// list A, B updates in place, while B, A or just A rebuilds them all.
void TriggerEditorView::refreshPromptRows()
{
    const QList<Prompt> selected = m_model->selectedPrompts();
    QList<QUuid> ids;
    for (const Prompt &prompt : selected)
        ids.append(prompt.id);
    m_promptRowsBox->setVisible(!selected.isEmpty());
    // The count check makes sure there is one row per id before rows and prompts are paired by
    // index.
    if (ids == m_shownPromptRows && m_promptRows->count() == ids.size()) {
        // Same rows: names and subtitles may have changed with the prompt list.
        const QList<QWidget *> rows = promptRows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // The lookup depends on the object names given further down; the result is used
            // without a null check, so rename them in both places.
            rows.at(i)
                ->findChild<ElidedLabel *>(QStringLiteral("promptRowName"))
                ->setText(selected.at(i).name);
            rows.at(i)
                ->findChild<ElidedLabel *>(QStringLiteral("promptRowSubtitle"))
                ->setText(TriggerEditorModel::promptSubtitle(selected.at(i)));
        }
        return;
    }
    // Has to be read before the rows are hidden, because hiding the focused widget moves the focus
    // away.
    const bool hadFocus = m_promptRowsBox->isAncestorOf(QApplication::focusWidget());
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widget is hidden at once and deleted later, since this may run inside a click on that
    // row's own remove button.
    while (QLayoutItem *item = m_promptRows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Remembered for the comparison at the next refresh, so it must change together with the rows.
    m_shownPromptRows = ids;
    for (const Prompt &prompt : selected) {
        auto *row = new RoundedBox(ThemeColor::controlBackground, 1, ThemeColor::secondaryLabel, 0.16,
                                   m_promptRowsBox);
        row->setObjectName(QStringLiteral("promptRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 12, 12, 12);
        line->setSpacing(12);
        auto *avatar = new PromptAvatarView(34, row);
        Accessibility::setHidden(avatar);
        line->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new ElidedLabel(QString(), Theme::font(TextStyle::headline), ThemeColor::label,
                                     ElidedLabel::rowText(), row);
        name->setObjectName(QStringLiteral("promptRowName"));
        name->setText(prompt.name);
        Accessibility::setLabel(name, prompt.name);
        auto *subtitle = new ElidedLabel(QString(), Theme::font(TextStyle::caption),
                                         ThemeColor::secondaryLabel, ElidedLabel::rowText(), row);
        subtitle->setObjectName(QStringLiteral("promptRowSubtitle"));
        subtitle->setText(TriggerEditorModel::promptSubtitle(prompt));
        texts->addWidget(name);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        auto *remove = new TrashButton(row);
        remove->setObjectName(QStringLiteral("removePromptButton"));
        remove->setToolTip(QStringLiteral("Remove prompt"));
        // The buttons look alike, so the prompt's name tells them apart when read aloud: "Remove
        // prompt Summary" for a prompt called "Summary".
        Accessibility::setLabel(remove, QStringLiteral("Remove prompt ") + prompt.name);
        // The prompt is captured by value because `selected` ends with this function, while the
        // button lives on. The click only passes a request to the model; the row stays until a
        // refresh finds a different list.
        connect(remove, &QAbstractButton::clicked, this,
                [this, prompt] { m_model->requestPromptRemoval(prompt); });
        line->addWidget(remove);
        m_promptRows->addWidget(row);
    }
    // Runs once the new rows are in the layout, since removeButtons() finds them there.
    orderTabs();
    if (hadFocus)
        m_promptSearch->setFocus(Qt::OtherFocusReason);
}

// Rebuilds the result list on each refresh, with no check for unchanged results as the prompt rows
// have.
void TriggerEditorView::refreshResults()
{
    // Spaces alone do not open the list. The clear button tests the untrimmed query, so for "  "
    // the list is closed but the button still shows.
    const bool open = !m_model->promptSearchQuery().trimmed().isEmpty();
    m_results->setVisible(open);
    const bool hadFocus = m_results->isAncestorOf(QApplication::focusWidget());
    while (QLayoutItem *item = m_resultsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Detaching removes the old row from resultButtons() and the Tab chain right away.
            // Deletion still waits, because the refresh may come from a click on this very row.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // The old rows have left the Tab chain and the remaining widgets keep their links, so there is
    // nothing to reorder.
    if (!open)
        return;
    const QList<Prompt> results = m_model->promptSearchResults();
    if (results.isEmpty()) {
        auto *none = new ThemedLabel(QStringLiteral("No matching fixed-profile prompts."),
                                     ThemeColor::secondaryLabel, m_results);
        none->setObjectName(QStringLiteral("noMatchingPrompts"));
        none->setFont(Theme::font(TextStyle::caption));
        none->setContentsMargins(10, 8, 10, 8);
        m_resultsLayout->addWidget(none);
    }
    for (const Prompt &prompt : results) {
        auto *button = new ResultButton(prompt.name, m_results);
        // As with the remove buttons, the copy outlives the local list the prompt came from.
        connect(button, &QAbstractButton::clicked, this, [this, prompt] { m_model->addPrompt(prompt); });
        m_resultsLayout->addWidget(button);
    }
    orderTabs();
    // The row that had the focus is gone, so the keyboard returns to the search field, where the
    // user can go on typing.
    if (hadFocus)
        m_promptSearch->setFocus(Qt::OtherFocusReason);
}

// Relinks the Tab order from the last event chip, which anchors the chain to the controls before
// it. With one prompt and no results it runs: "Deleted" chip, remove button, search, clear button,
// file type chips, advanced header, then any advanced content. It has to be called again whenever
// widgets in this range are replaced.
void TriggerEditorView::orderTabs()
{
    // Widgets made after the form (prompt rows, results, the advanced content) would otherwise
    // come last in the window's chain.
    QList<QWidget *> chain{m_chips.value(WatchedFolderEvent::fileDeleted)};
    for (QAbstractButton *remove : removeButtons())
        chain.append(remove);
    chain.append(m_promptSearch);
    // The clear button is listed even while hidden; Tab passes over hidden widgets, so it needs no
    // relinking when it appears.
    chain.append(m_clearPromptSearch);
    for (QAbstractButton *result : resultButtons())
        chain.append(result);
    for (QWidget *chip : m_fileTypes->chips())
        chain.append(chip);
    chain.append(m_advanced->header());
    // There may be no content view, and the chain then ends at the section's header.
    if (TriggerAdvancedSettings::Content *content = m_advanced->contentView())
        chain.append(content->focusChain());
    // Links pairs from front to back, each call placing the second widget right after the first.
    // Linking b to c before a to b would move b away from c again.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

// The name, folder and search fields report edits through textEdited, so only the advanced section
// is asked to hand over typed text.
void TriggerEditorView::commitTypedText()
{
    m_advanced->commitTypedText();
}
