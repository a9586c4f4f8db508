/*
 * Lets the user choose a usage metric from a popup menu opened by a click or the Down key. Each
 * menu action calls setMetric, which updates the chip's text and accessibility values and then
 * emits metricChanged. The menu is built anew on every opening, so its tick follows the current
 * metric and theme colour.
 */
#include "Views/Dashboard/MetricPicker.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QKeyEvent>
#include <QMenu>

MetricPicker::MetricPicker(QWidget *parent) : ChipButton(title(UsageMetricMode::tokens), parent)
{
    setObjectName(QStringLiteral("usageMetricPicker"));
    setTrailingSymbol(QStringLiteral("chevron.down"));
    setToolTip(QStringLiteral("Choose usage metric"));
    Accessibility::setLabel(this, QStringLiteral("Usage metric"));
    Accessibility::setValue(this, title(m_metric));
    // Readers do not read a button's value: the description carries the choice.
    Accessibility::setHint(this, title(m_metric));
    connect(this, &QAbstractButton::clicked, this, &MetricPicker::openMenu);
}

void MetricPicker::setMetric(UsageMetricMode metric)
{
    // Choosing the current metric again emits no signal, so a listener that calls setMetric back
    // with the same value cannot start a loop.
    if (metric == m_metric)
        return;
    m_metric = metric;
    setText(title(metric));
    Accessibility::setValue(this, title(metric));
    Accessibility::setHint(this, title(metric));
    updateGeometry();
    update();
    Q_EMIT metricChanged(metric);
}

void MetricPicker::openMenu()
{
    // A second request while a menu exists is ignored, which keeps m_menu pointing at the one open
    // menu.
    if (m_menu)
        return;
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor tick = Theme::colorFor(this, ThemeColor::label);
    for (const UsageMetricMode mode : allCases<UsageMetricMode>()) {
        QAction *action = m_menu->addAction(title(mode));
        action->setData(rawValue(mode));
        if (mode == m_metric) {
            action->setIcon(QIcon(Symbols::pixmap(QStringLiteral("checkmark"), 16, tick,
                                                  SymbolWeight::semibold, devicePixelRatioF())));
            Symbols::tag(action, QStringLiteral("checkmark"));
            m_menu->setActiveAction(action);
        }
        connect(action, &QAction::triggered, this, [this, mode] { setMetric(mode); });
    }
    // The menu deletes itself on closing; clearing the pointer here is what allows it to be opened
    // again.
    connect(m_menu, &QObject::destroyed, this, [this] { m_menu = nullptr; });
    m_menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}

void MetricPicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Down) {
        openMenu();
        return;
    }
    ChipButton::keyPressEvent(event);
}
