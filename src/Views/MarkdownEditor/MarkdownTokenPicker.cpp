/*
 * A popup that narrows a stored list of entries by a search text and hands the picked one to a
 * callback. The configure method stores the full list and empties the search, and applyFilter
 * derives the model's rows from those two. Row numbers from clicks and keys therefore refer to the
 * filtered rows, and pick looks them up in the model, not in the full list. An event filter on the
 * search field and the list moves the keyboard between them. The callback is optional, and without
 * one a pick does nothing.
 */
#include "Views/MarkdownEditor/MarkdownTokenPicker.h"

#include "Views/Controls/ThemedLabel.h"
#include "Views/MarkdownEditor/CompletionRowView.h"
#include "Views/MarkdownEditor/MarkdownCompletionListModel.h"
#include "Views/MarkdownEditor/MarkdownTokenCandidates.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int rowHeight = 42;
constexpr int rowGap = 4;

} // namespace

MarkdownTokenPicker::MarkdownTokenPicker(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    // The click that closes the popup is not replayed to the widget beneath it, so pressing the
    // opening button again does not at once trigger it a second time.
    setAttribute(Qt::WA_NoMouseReplay);
    setFixedSize(pickerSize);

    m_titleLabel = new QLabel(this);
    m_titleLabel->setFont(Theme::font(13, QFont::DemiBold));
    m_searchField = new QLineEdit(this);
    m_searchField->setClearButtonEnabled(true);
    m_model = new MarkdownCompletionListModel(false, this);
    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CompletionRowView(rowHeight, rowGap, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // The view still tracks a current index without a selection, and that index alone carries the
    // keyboard's position.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view may measure one row and reuse its size, so rows must all have the same height.
    m_list->setUniformItemSizes(true);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    // A child of the list outside any layout, so eventFilter has to give it its size.
    m_emptyLabel = new ThemedLabel(QStringLiteral("No matches"), ThemeColor::secondaryLabel, m_list);
    m_emptyLabel->setFont(Theme::font(12, QFont::Normal));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->hide();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 8);
    column->setSpacing(0);
    auto *header = new QVBoxLayout;
    header->setContentsMargins(12, 0, 12, 0);
    header->setSpacing(8);
    header->addWidget(m_titleLabel);
    header->addWidget(m_searchField);
    column->addLayout(header);
    column->addSpacing(8);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(m_list, 1);
    column->addLayout(body, 1);

    connect(m_searchField, &QLineEdit::textChanged, this, &MarkdownTokenPicker::applyFilter);
    connect(m_list, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { pick(index.row()); });
    m_searchField->installEventFilter(this);
    m_list->installEventFilter(this);
}

const QList<MarkdownCompletionItem> &MarkdownTokenPicker::filteredItems() const
{
    return m_model->items();
}

void MarkdownTokenPicker::configure(const QString &heading, const QString &placeholder,
                                    const QList<MarkdownCompletionItem> &entries)
{
    m_titleLabel->setText(heading);
    Accessibility::setLabel(this, heading);
    Accessibility::setLabel(m_list, heading);
    m_searchField->setPlaceholderText(placeholder);
    Accessibility::setLabel(m_searchField, placeholder);
    m_allItems = entries;
    {
        // Clearing the field would emit textChanged and filter once already. With the signal held
        // back, the call below is the single pass, and it also runs when the field was empty and
        // clear would emit nothing.
        const QSignalBlocker quiet(m_searchField);
        m_searchField->clear();
    }
    applyFilter();
}

void MarkdownTokenPicker::applyFilter()
{
    // Filters from the full list each time, so deleting a search character brings entries back.
    m_model->updateItems(filterPickerEntries(m_allItems, m_searchField->text()));
    // Nothing is chosen: a click on the row picked last time picks it again.
    m_list->setCurrentIndex(QModelIndex());
    m_list->scrollToTop();
    m_emptyLabel->setVisible(m_model->items().isEmpty());
}

void MarkdownTokenPicker::showBelow(QWidget *anchor)
{
    // With an anchor 40 wide and the picker 320 wide, x is 20 - 160 = -140, which is 140 to the
    // left of the anchor's edge.
    QPoint origin = anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height() + 2));
    if (const QScreen *screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner qMax keeps the upper bound from falling below the lower one on a screen
        // narrower than the picker, as qBound needs.
        origin.setX(qBound(area.left(), origin.x(), qMax(area.left(), area.right() - width())));
    }
    move(origin);
    show();
    raise();
    activateWindow();
    m_searchField->setFocus(Qt::PopupFocusReason);
}

void MarkdownTokenPicker::pick(int row)
{
    const auto item = m_model->itemAt(row);
    if (item && m_onSelect)
        m_onSelect(*item);
}

bool MarkdownTokenPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::Resize)
        m_emptyLabel->setGeometry(m_list->rect());
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Enter, and arrow keys on some platforms, carry the keypad modifier, so it is
        // ignored here. Shift, Control and the like make the key not plain, and it goes on to the
        // widget.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (watched == m_searchField && plain && key->key() == Qt::Key_Down && !m_model->items().isEmpty()) {
            m_list->setFocus(Qt::TabFocusReason);
            // A row that is still current is kept, and the first row is taken only when there is
            // none, as after each filtering.
            if (!m_list->currentIndex().isValid())
                m_list->setCurrentIndex(m_model->index(0));
            return true;
        }
        if (watched == m_list && plain &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
            if (m_list->currentIndex().isValid())
                pick(m_list->currentIndex().row());
            // The key is consumed even when no row is current, so the list never handles it
            // itself.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void MarkdownTokenPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::colorFor(this, ThemeColor::windowBackground));
    painter.setPen(Theme::colorFor(this, ThemeColor::separator));
    // A one-pixel pen is centred on its path, so the half-pixel inset puts the frame exactly on
    // the outermost pixels.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
