/*
 * Lists a prompt's attached files and takes new ones by button or by drop. The model owns the
 * attachments and the error text; buttons and drops only call it, and its two change signals run
 * rebuild, which makes the rows anew and switches between the empty tray and the list. Because
 * rows are thrown away on each rebuild, their remove requests arrive queued and the keyboard focus
 * is looked after by hand. A new error is scrolled into view and announced.
 */
#include "Views/PromptEditor/AttachmentsSection.h"

#include "Services/Shell/AccessibilityAnnouncer.h"
#include "Utilities/DroppedFilePaths.h"
#include "Utilities/ShownText.h"
#include "Views/Controls/DropAsCopy.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/PlainSymbolButton.h"
#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Controls/SymbolPushButton.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/PromptEditor/PromptAttachmentsModel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The zone's fill while a drag is over it and its dashed outline.
class DropZone : public QWidget {
public:
    // The flag is held by reference, so the section's m_dropTargeted is read afresh at each paint.
    // Changing it does not repaint by itself, which is why setDropTargeted calls update().
    explicit DropZone(const bool &targeted, QWidget *parent) : QWidget(parent), m_targeted(targeted) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = Theme::colorFor(this, ThemeColor::accent);
        // Half a pixel in on each side puts the middle of the 1-wide line on pixel centres and
        // keeps it from being cut at the edge. A zone of 100 by 80 gives a shape of 99 by 79 at
        // (0.5, 0.5).
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_targeted) {
            QColor fill = accent;
            fill.setAlphaF(0.1f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(shape, 8, 8);
        }
        // While a drag is over the zone the line has the full accent colour. Otherwise the theme
        // colour's own alpha is scaled, so 0.5 becomes 0.175.
        QColor line = m_targeted ? accent : Theme::colorFor(this, ThemeColor::secondaryLabel);
        if (!m_targeted)
            line.setAlphaF(line.alphaF() * 0.35f);
        QPen pen(line, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Dash lengths count in pen widths; at width 1 this draws 5 and skips 4, repeating every
        // 9.
        pen.setDashPattern({5, 4});
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape, 8, 8);
    }

private:
    const bool &m_targeted;
};

// A plain text button, as the browse link of the empty zone.
class PlainTextButton : public ReturnKeyButton<QPushButton> {
public:
    // "&" is shown as itself, not taken as a shortcut mark.
    PlainTextButton(const QString &title, QWidget *parent)
        : ReturnKeyButton(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")), parent)
    {
        // Only the painted text has its ampersands doubled: "A & B" is passed on as "A && B",
        // while the accessible name keeps the title as given.
        setAccessibleName(title);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        // In a dialog an auto-default button can become the one that Return presses; this link
        // must not take that role.
        setAutoDefault(false);
    }
};

} // namespace

AttachmentRow::AttachmentRow(const PromptAttachment &attachment, QWidget *parent)
    : QWidget(parent), m_attachment(attachment),
      m_remove(new PlainSymbolButton(QStringLiteral("xmark"), 10, 22, ThemeColor::secondaryLabel,
                                     SymbolWeight::semibold, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The name may come from a package: its direction controls are shown, not obeyed.
    const QString name = ShownText::escaped(attachment.displayName);
    // Name and size are two separate labels on screen, so the row joins them into one phrase for
    // screen readers.
    Accessibility::setLabel(this, name + QStringLiteral(", ") +
                                      PromptAttachmentsModel::sizeText(attachment.sizeBytes));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(10);
    auto *icon =
        new SymbolView(QStringLiteral("doc"), 12, SymbolWeight::regular, ThemeColor::secondaryLabel, this);
    icon->setBoxSize(24);
    // paintEvent looks the icon up by this name; a different name here would lose its tile.
    icon->setObjectName(QStringLiteral("attachmentIcon"));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ElidedLabel(name, Theme::font(TextStyle::caption, 11), ThemeColor::label, this));
    texts->addWidget(new ElidedLabel(PromptAttachmentsModel::sizeText(attachment.sizeBytes),
                                     Theme::font(TextStyle::caption, 9), ThemeColor::secondaryLabel, {},
                                     this));
    row->addLayout(texts, 1);
    m_remove->setToolTip(tr("Remove attachment"));
    Accessibility::setLabel(m_remove, tr("Remove attachment ") + name);
    row->addWidget(m_remove);
    // The row only reports the request. The section passes it to the model, and the list is
    // redrawn on the model's signal.
    connect(m_remove, &QAbstractButton::clicked, this, [this] { Q_EMIT removeRequested(m_attachment); });
}

void AttachmentRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = Theme::colorFor(this, ThemeColor::secondaryLabel);
    QColor fill = secondary;
    // Scales the theme colour's alpha instead of replacing it: 0.5 becomes 0.035.
    fill.setAlphaF(secondary.alphaF() * 0.07f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    // The document symbol's own tile.
    if (const QWidget *icon = findChild<QWidget *>(QStringLiteral("attachmentIcon"))) {
        // The row paints the tile because a parent paints before its children, which puts it under
        // the symbol. The icon is a direct child, so its geometry is already in the row's
        // coordinates.
        QColor tile = secondary;
        tile.setAlphaF(secondary.alphaF() * 0.1f);
        painter.setBrush(tile);
        painter.drawRoundedRect(QRectF(icon->geometry()), 6, 6);
    }
}

// Builds the empty tray and the list once and leaves it to rebuild to show one of them. Members
// are initialised in the order they are declared, so the zone must come before the widgets
// parented to it, and m_empty before m_browse. The announcer may be null; rebuild checks it before
// use.
AttachmentsSection::AttachmentsSection(PromptAttachmentsModel &model, AccessibilityAnnouncer *announcer,
                                       QWidget *parent)
    : QWidget(parent), m_model(model), m_announcer(announcer),
      m_addFiles(new SymbolPushButton(tr("Add Files"), QStringLiteral("plus"), this)),
      m_zone(new DropZone(m_dropTargeted, this)), m_empty(new QWidget(m_zone)),
      m_browse(new PlainTextButton(tr("Drag & drop files here or click to browse"), m_empty)),
      m_list(new QWidget(m_zone)), m_rows(new QVBoxLayout),
      m_error(new ThemedLabel(QString(), ThemeColor::red, this))
{
    // The whole section takes drops, header and error line included, although only the zone lights
    // up.
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(
        new SymbolView(QStringLiteral("paperclip"), 13, SymbolWeight::regular, ThemeColor::label, this));
    auto *title = new ThemedLabel(tr("Attached Files"), ThemeColor::label, this);
    title->setFont(Theme::font(TextStyle::headline));
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_addFiles);

    // Empty: the tray, "No files attached" and the browse button, at least 72 high.
    m_empty->setMinimumHeight(72);
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(6);
    empty->setAlignment(Qt::AlignCenter);
    empty->addWidget(new SymbolView(QStringLiteral("tray.and.arrow.down"), 15, SymbolWeight::regular,
                                    ThemeColor::secondaryLabel, m_empty),
                     0, Qt::AlignHCenter);
    auto *none = new ThemedLabel(tr("No files attached"), ThemeColor::secondaryLabel, m_empty);
    none->setFont(Theme::font(TextStyle::caption));
    empty->addWidget(none, 0, Qt::AlignHCenter);
    empty->addWidget(m_browse, 0, Qt::AlignHCenter);

    // Listed: the rows, then the hint.
    auto *list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    m_rows->setSpacing(8);
    // Rows go into this inner layout, so rebuild can append them and the hint still stays below.
    list->addLayout(m_rows);
    auto *hint = new QHBoxLayout;
    hint->setContentsMargins(0, 2, 0, 0);
    hint->addWidget(new SymbolView(QStringLiteral("arrow.down.doc"), 11, SymbolWeight::regular,
                                   ThemeColor::secondaryLabel, m_list));
    auto *more = new ThemedLabel(tr("Drop more files here"), ThemeColor::secondaryLabel, m_list);
    more->setFont(Theme::font(TextStyle::caption));
    hint->addWidget(more);
    hint->addStretch(1);
    list->addLayout(hint);

    auto *zone = new QVBoxLayout(m_zone);
    zone->setContentsMargins(12, 12, 12, 12);
    zone->setSpacing(10);
    // Both views share one layout. The hidden one takes no room, so the zone has the height of the
    // visible one.
    zone->addWidget(m_empty);
    zone->addWidget(m_list);

    m_error->setFont(Theme::font(TextStyle::caption));
    m_error->setWordWrap(true);
    m_error->setObjectName(QStringLiteral("attachmentError"));

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addLayout(header);
    stack->addWidget(m_zone);
    // The browse link is the zone's keyboard way in; the whole zone shows it has the focus.
    FocusVisibility::showRing(m_zone, m_browse, 8);
    stack->addWidget(m_error);

    // Add Files and the browse link do the same thing. rebuild shows one at a time: the link while
    // the list is empty, the button once it has files.
    connect(m_addFiles, &QAbstractButton::clicked, this, [this] { m_model.chooseAttachments(); });
    connect(m_browse, &QAbstractButton::clicked, this, [this] { m_model.chooseAttachments(); });
    connect(&m_model, &PromptAttachmentsModel::attachmentsChanged, this, &AttachmentsSection::rebuild);
    connect(&m_model, &PromptAttachmentsModel::attachmentErrorChanged, this, &AttachmentsSection::rebuild);
    rebuild();
}

QList<AttachmentRow *> AttachmentsSection::rows() const
{
    // The rows are kept in no list of their own: they are the direct children of m_list, in the
    // order they were made.
    return m_list->findChildren<AttachmentRow *>(Qt::FindDirectChildrenOnly);
}

void AttachmentsSection::rebuild()
{
    // The keyboard stays in the section when what it was on goes (the browse link of the empty
    // list, a removed row): never on to the next control, where one Space would change the prompt.
    QWidget *focused = QApplication::focusWidget();
    // Must be read before the rows are deleted, since deleting the focused widget loses the
    // answer.
    const bool focusInside = focused && isAncestorOf(focused);
    // isVisible() is also false while a parent is hidden, so an error set in that time still
    // counts as new at the next rebuild.
    const QString shownError = m_error->isVisible() ? m_error->text() : QString();
    // Deleting a row also takes it out of m_rows, so the layout needs no clearing of its own.
    qDeleteAll(rows());
    for (const PromptAttachment &attachment : m_model.attachments()) {
        auto *row = new AttachmentRow(attachment, m_list);
        // Queued because removing leads back to rebuild, which deletes this row; a direct call
        // would destroy the button while its click is still being handled. The queued call carries
        // its own copy of the attachment.
        connect(
            row, &AttachmentRow::removeRequested, this,
            [this](const PromptAttachment &removed) { m_model.removeAttachment(removed); },
            Qt::QueuedConnection);
        m_rows->addWidget(row);
    }
    const bool hasAttachments = !m_model.attachments().isEmpty();
    m_addFiles->setVisible(hasAttachments);
    m_empty->setVisible(!hasAttachments);
    m_list->setVisible(hasAttachments);
    m_error->setText(m_model.attachmentError().value_or(QString()));
    m_error->setVisible(m_model.attachmentError().has_value());
    // Comes after the show and hide calls, because hiding a focused widget moves the focus as
    // well. Focus that is still on a visible control of the section is left alone; otherwise it
    // goes to Add Files when there are files and to the browse link when there are none.
    if (focusInside) {
        QWidget *now = QApplication::focusWidget();
        if (!now || !isAncestorOf(now) || !now->isVisible())
            (hasAttachments ? static_cast<QWidget *>(m_addFiles) : m_browse)->setFocus(Qt::OtherFocusReason);
    }
    // Compared with the text that was on screen before, so a change of the files under a standing
    // error neither scrolls nor speaks again.
    if (m_model.attachmentError() && *m_model.attachmentError() != shownError) {
        bringErrorIntoView();
        if (m_announcer)
            m_announcer->announce(*m_model.attachmentError());
    }
}

// Scrolls the nearest scroll area above the section until the error line shows with a margin of 8.
// Outside a scroll area it does nothing.
void AttachmentsSection::bringErrorIntoView()
{
    QScrollArea *area = nullptr;
    for (QWidget *above = parentWidget(); above && !area; above = above->parentWidget())
        area = qobject_cast<QScrollArea *>(above);
    // The line must lie inside the scrolled content, as ensureWidgetVisible works only for
    // descendants of the area's widget.
    if (!area || !area->widget() || !area->widget()->isAncestorOf(m_error))
        return;
    // The line has only just been shown: its place is laid out first, so that the editor scrolls to
    // where it is rather than where it was.
    for (QWidget *level = m_error; level && level != area->viewport(); level = level->parentWidget()) {
        // Runs from the line outwards, since a newly shown line can change the height of the
        // containers around it.
        if (QLayout *layout = level->layout())
            layout->activate();
    }
    area->ensureWidgetVisible(m_error, 8, 8);
}

void AttachmentsSection::setDropTargeted(bool targeted)
{
    // Leaving and dropping clear the flag even when it was not set; such calls cause no repaint.
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    m_zone->update();
}

void AttachmentsSection::dragEnterEvent(QDragEnterEvent *event)
{
    // Ignoring the event lets a parent widget that takes drops be offered the drag instead.
    if (!event->mimeData() || !DroppedFilePaths::mayCarryFiles(*event->mimeData())) {
        event->ignore();
        return;
    }
    // The zone lights up only if the drag can be taken as a copy. Which files are taken is settled
    // by the model at the drop.
    if (DropAsCopy::accept(event))
        setDropTargeted(true);
}

void AttachmentsSection::dragMoveEvent(QDragMoveEvent *event)
{
    // The data is not checked again, since moves follow only an enter that was accepted.
    DropAsCopy::accept(event);
}

void AttachmentsSection::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    setDropTargeted(false);
}

void AttachmentsSection::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight has to be cleared here, whatever
    // becomes of the files.
    setDropTargeted(false);
    // The checks run left to right, so the model is not asked when the source does not allow
    // copying. The drop is accepted only after the model reports that it handled the data.
    if (event->mimeData() && (event->possibleActions() & Qt::CopyAction) &&
        m_model.handleAttachmentDrop(*event->mimeData()))
        DropAsCopy::accept(event);
    else
        event->ignore();
}
