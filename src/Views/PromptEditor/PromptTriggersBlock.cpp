/*
 * Draws the list of triggers that run the edited prompt: a title with a count capsule, then one
 * clickable row per trigger. The block keeps no trigger list of its own. When the model reports a
 * change it deletes its rows and builds new ones, so a row is a snapshot that gets replaced, not
 * updated. A click goes back to the model with the trigger's id, and the model opens it.
 */
#include "Views/PromptEditor/PromptTriggersBlock.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/PromptEditor/PromptTriggersModel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The number of triggers on a faint capsule.
class CountCapsule : public QWidget {
public:
    explicit CountCapsule(QWidget *parent) : QWidget(parent)
    {
        QFont font = Theme::font(TextStyle::caption, 9);
        font.setWeight(QFont::DemiBold);
        setFont(font);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // A plain field, so setting it tells neither the layout nor the painter: whoever changes it
    // must call updateGeometry() and update() afterwards, as rebuild() does.
    QString text;

    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(text) + 12, fontMetrics().height() + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = Theme::colorFor(this, ThemeColor::secondaryLabel);
        QColor fill = secondary;
        // Scales the theme colour's own alpha instead of replacing it: a secondary colour at 0.5
        // gives a fill at 0.05.
        fill.setAlphaF(secondary.alphaF() * 0.1f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(secondary);
        painter.drawText(rect(), Qt::AlignCenter, text);
    }
};

} // namespace

PromptTriggerRow::PromptTriggerRow(const Trigger &trigger, QWidget *parent)
    : ReturnKeyButton(parent), m_trigger(trigger)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(tr("Open trigger"));
    Accessibility::setLabel(this, PromptTriggersModel::accessibilityLabel(trigger));
    Accessibility::setHint(this, tr("Opens the trigger editor"));

    const ThemeColor stateTint = trigger.enabled ? ThemeColor::accent : ThemeColor::secondaryLabel;
    auto *state = new SymbolView(trigger.enabled ? QStringLiteral("bolt.fill") : QStringLiteral("bolt.slash"),
                                 13, SymbolWeight::semibold, stateTint, this);
    state->setObjectName(QStringLiteral("triggerState"));
    state->setFixedWidth(18);
    auto *name = new ElidedLabel(PromptTriggersModel::displayName(trigger), Theme::font(13, QFont::DemiBold),
                                 ThemeColor::label, this);
    const QFont small = Theme::font(TextStyle::caption, 9);
    auto *status = new QHBoxLayout;
    status->setSpacing(5);
    status->addWidget(new ElidedLabel(trigger.enabled ? tr("Enabled") : tr("Disabled"), small,
                                      ThemeColor::secondaryLabel, this));
    status->addWidget(new ElidedLabel(QStringLiteral("\u2022"), small, ThemeColor::secondaryLabel, this));
    // Eliding in the middle keeps both the start of the path and the folder's own name at its end
    // readable.
    auto *folder =
        new ElidedLabel(PromptTriggersModel::folderText(trigger), small, ThemeColor::secondaryLabel,
                        ElidedLabel::Options{.elide = Qt::ElideMiddle}, this);
    folder->setObjectName(QStringLiteral("triggerFolder"));
    // Has to be added third: the loop below fixes the minimum widths of items 0 and 1, which are
    // the state text and the bullet.
    status->addWidget(folder, 1);
    // The short texts keep their width; the folder gives way.
    for (int index = 0; index < 2; ++index)
        status->itemAt(index)->widget()->setMinimumWidth(status->itemAt(index)->widget()->sizeHint().width());

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(name);
    texts->addLayout(status);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9, 7, 9, 7);
    row->setSpacing(10);
    row->addWidget(state, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("arrow.right.circle"), 15, SymbolWeight::medium,
                                  ThemeColor::accent, this),
                   0, Qt::AlignVCenter);
    // The whole rectangle takes the click, not only what is drawn.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize PromptTriggerRow::sizeHint() const
{
    return layout()->sizeHint();
}

QSize PromptTriggerRow::minimumSizeHint() const
{
    // The height is the full one, but the width may go down to 100, far below what long texts ask
    // for, because the labels elide.
    return {100, layout()->sizeHint().height()};
}

void PromptTriggerRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = Theme::colorFor(this, ThemeColor::secondaryLabel);
    QColor fill = secondary;
    // The press is tested before the hover, as the pointer is usually over a pressed row too. With
    // a secondary alpha of 0.5 the fills are 0.06, 0.04 and 0.025.
    fill.setAlphaF(secondary.alphaF() * (isDown() ? 0.12f : underMouse() ? 0.08f : 0.05f));
    QColor line = secondary;
    line.setAlphaF(secondary.alphaF() * 0.08f);
    painter.setBrush(fill);
    painter.setPen(QPen(line, 1));
    // The half-pixel inset keeps the whole of the 1-wide outline inside the widget: a 200 by 40
    // row is outlined at 199 by 39.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    FocusVisibility::paintRing(painter, this, QRectF(rect()), 6);
}

PromptTriggersBlock::PromptTriggersBlock(PromptTriggersModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_count(new CountCapsule(this)), m_rows(new QVBoxLayout)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *title = new ThemedLabel(tr("Triggers using this prompt"), ThemeColor::secondaryLabel, this);
    title->setFont(Theme::font(TextStyle::caption));
    header->addWidget(title);
    header->addWidget(m_count);
    header->addStretch(1);
    m_rows->setSpacing(4);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addLayout(header);
    stack->addLayout(m_rows);
    connect(&m_model, &PromptTriggersModel::triggersChanged, this, &PromptTriggersBlock::rebuild);
    // A load that ended before this block existed sent its signal unheard, so the first rows come
    // from what the model already holds. It runs last because it fills m_rows.
    rebuild();
}

QList<PromptTriggerRow *> PromptTriggersBlock::rows() const
{
    return findChildren<PromptTriggerRow *>(Qt::FindDirectChildrenOnly);
}

QString PromptTriggersBlock::countText() const
{
    // The header knows the capsule just as a QWidget, its class being local to this source; the
    // cast holds because the constructor puts a CountCapsule there.
    return static_cast<CountCapsule *>(m_count)->text;
}

void PromptTriggersBlock::rebuild()
{
    // Deleted at once, not later, so that rows() finds just the new rows afterwards; a destroyed
    // widget also leaves its layout.
    qDeleteAll(rows());
    for (const Trigger &trigger : m_model.triggers()) {
        auto *row = new PromptTriggerRow(trigger, this);
        // Copied for the lambda, which outlives the loop's reference into the model's list; the
        // next load replaces that list.
        const QUuid id = trigger.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { m_model.openTrigger(id); });
        m_rows->addWidget(row);
    }
    auto *count = static_cast<CountCapsule *>(m_count);
    count->text = QString::number(m_model.triggers().size());
    count->updateGeometry();
    count->update();
    // Shown only while a trigger uses the prompt; a block of its own (no parent) is shown by its host.
    if (m_model.triggers().isEmpty())
        hide();
    else if (parentWidget())
        show();
}
