/*
 * Paints a progress arc around a disc and keeps an optional content widget centred on that disc.
 * placeContent and paintEvent both derive their shapes from progressRingGeometry over drawingArea,
 * so content and disc stay aligned. Resizing or changing the inset places the content again;
 * progress and accent changes only repaint. The spoken value comes from the progress as given,
 * while the arc uses the fraction the geometry returns.
 */
#include "Views/Dashboard/ProgressRing.h"

#include "Views/Dashboard/DashboardGeometry.h"
#include "Views/Formatting/LocaleFormatting.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/DashboardPalette.h"
#include "Views/Style/Theme.h"

#include <QConicalGradient>
#include <QPainter>

ProgressRing::ProgressRing(QWidget *parent) : QWidget(parent)
{
    Accessibility::setLabel(this, QStringLiteral("Progress"));
    Accessibility::setRole(this, QAccessible::ProgressBar);
    Accessibility::setValue(this, LocaleFormatting::percent(m_progress));
}

void ProgressRing::setProgress(double progress)
{
    m_progress = progress;
    Accessibility::setValue(this, LocaleFormatting::percent(progress));
    update();
}

void ProgressRing::setAccent(NamedColor accent)
{
    m_accent = accent;
    update();
}

void ProgressRing::setContent(QWidget *content)
{
    // The ring owns its content, so the previous widget is deleted here; passing null leaves the
    // ring empty.
    delete m_content;
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        Accessibility::setHidden(m_content);
        // setParent hides a widget, so it has to be shown again.
        m_content->show();
        placeContent();
    }
}

void ProgressRing::setInset(qreal inset)
{
    m_inset = inset;
    placeContent();
    update();
}

QRectF ProgressRing::drawingArea() const
{
    return QRectF(rect()).adjusted(m_inset, m_inset, -m_inset, -m_inset);
}

void ProgressRing::resizeEvent(QResizeEvent *)
{
    placeContent();
}

void ProgressRing::placeContent()
{
    if (!m_content)
        return;
    const QRectF area = drawingArea();
    ProgressRingGeometry ring = progressRingGeometry(area.size(), m_progress);
    // The geometry is computed from a size alone, with no knowledge of the inset, so its shapes
    // are shifted by the area's corner.
    ring.disc.translate(area.topLeft());
    const QSize hint = m_content->sizeHint();
    const int width = qMax(1, int(ring.disc.width()));
    // Content whose height depends on its width is measured at the disc's width; other content
    // keeps its hinted height. The width is at least 1 even when the disc has shrunk to nothing.
    const int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : hint.height();
    m_content->setGeometry(int(ring.disc.center().x() - width / 2.0),
                           int(ring.disc.center().y() - height / 2.0), width, height);
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = drawingArea();
    ProgressRingGeometry ring = progressRingGeometry(area.size(), m_progress);
    ring.square.translate(area.topLeft());
    ring.disc.translate(area.topLeft());
    const QColor accent = DashboardPalette::colorFor(this, m_accent);

    QPen track(DashboardPalette::withOpacity(accent, 0.14), ring.lineWidth, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(track);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring.square);

    if (ring.fraction > 0) {
        // QConicalGradient runs counter-clockwise from its angle: start at 12 o'clock and reverse the
        // stops, so the colour deepens clockwise from 72 % to the full accent over one turn.
        QConicalGradient gradient(ring.square.center(), 90);
        gradient.setColorAt(0, accent);
        gradient.setColorAt(1, DashboardPalette::withOpacity(accent, 0.72));
        QPen arc(QBrush(gradient), ring.lineWidth, Qt::SolidLine, Qt::FlatCap);
        // A fraction of 0.25 gives a span of -1440, a quarter turn from 12 o'clock to 3 o'clock.
        painter.setPen(arc);
        // drawArc counts 1/16 degrees counter-clockwise: a negative span runs clockwise.
        painter.drawArc(ring.square, 90 * 16, -qRound(ring.fraction * 360 * 16));
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(
        DashboardPalette::withOpacity(Theme::colorFor(this, ThemeColor::controlBackground), 0.92));
    // The disc is painted after the track and the arc, so it covers them wherever they overlap.
    painter.drawEllipse(ring.disc);
}
