#include "App/FloatingPanelWindow.h"

#include "App/linux/X11FocusReturn.h"
#include "App/linux/X11WindowHints.h"
#include "Views/Style/Theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

namespace {

bool compositing()
{
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        return true;
    return QGuiApplication::platformName() == QLatin1String("xcb") && X11WindowHints::compositorRunning();
}

} // namespace

FloatingPanelWindow::FloatingPanelWindow(Activation activation, int cornerRadius, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_cornerRadius(cornerRadius)
{
    m_translucent = compositing();
    setAttribute(Qt::WA_TranslucentBackground, m_translucent);
    if (activation == Activation::withoutActivating)
        setAttribute(Qt::WA_ShowWithoutActivating);

    auto *layout = new QVBoxLayout(this);
    // Inside the rounded outline, so the content never paints over the corners.
    const int inset = m_cornerRadius / 2;
    layout->setContentsMargins(inset, inset, inset, inset);

    // The hints go on the native window before it is first mapped.
    winId();
    X11WindowHints::markFloating(windowHandle(), activation == Activation::withoutActivating);
    X11FocusReturn::install(this);
}

void FloatingPanelWindow::setVisible(bool visible)
{
    // Without a window manager the X server sends the focus of an unmapped window to the root
    // window, where keys typed until the focus is given back are lost: it goes back to the window
    // that had it before this one is unmapped, in the same stream of requests.
    if (!visible && isVisible())
        X11FocusReturn::giveBackBeforeHiding(this);
    QWidget::setVisible(visible);
}

QPainterPath FloatingPanelWindow::roundedOutline(const QRectF &rect) const
{
    QPainterPath path;
    path.addRoundedRect(rect, m_cornerRadius, m_cornerRadius);
    return path;
}

void FloatingPanelWindow::setContent(QWidget *content)
{
    delete m_content;
    m_content = content;
    if (m_content)
        layout()->addWidget(m_content);
}

void FloatingPanelWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = Theme::colorFor(this, ThemeColor::windowBackground);
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_translucent) {
        painter.fillPath(roundedOutline(outline), fill);
    } else {
        // The mask cuts the corners on screen; a grab of the window still shows them filled.
        painter.fillRect(rect(), fill);
    }
    painter.setPen(QPen(Theme::colorFor(this, ThemeColor::separator), 1));
    painter.drawPath(roundedOutline(outline));
}

void FloatingPanelWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_translucent)
        setMask(QRegion(roundedOutline(rect()).toFillPolygon().toPolygon()));
}
