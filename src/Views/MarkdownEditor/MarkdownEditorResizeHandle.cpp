#include "Views/MarkdownEditor/MarkdownEditorResizeHandle.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QMouseEvent>
#include <QPainter>

MarkdownEditorResizeHandle::MarkdownEditorResizeHandle(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::SizeVerCursor);
    setFixedHeight(stripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A pointer affordance only; the text area's height needs no announcing.
    Accessibility::setHidden(this);
}

void MarkdownEditorResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Window coordinates: the handle moves while the editor grows, the window does not.
    m_lastDragLocationY = event->scenePosition().y();
    event->accept();
}

void MarkdownEditorResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_lastDragLocationY) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const qreal y = event->scenePosition().y();
    const qreal step = y - *m_lastDragLocationY;
    m_lastDragLocationY = y;
    if (m_onDrag)
        m_onDrag(step);
    event->accept();
}

void MarkdownEditorResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    m_lastDragLocationY.reset();
    event->accept();
}

void MarkdownEditorResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(Theme::colorFor(this, ThemeColor::separator), 1));
    // A 1-pixel line centred on a pixel row, so that it stays sharp.
    const qreal y = std::floor(height() / 2.0) + 0.5;
    const qreal middle = width() / 2.0;
    painter.drawLine(QPointF(middle - gripLength / 2.0, y), QPointF(middle + gripLength / 2.0, y));
}
