/*
 * Builds the centred placeholder column: a mark, a spinner, a title and a line of explanation, all
 * children of the view and laid out once in the constructor. The mark is a small file-local widget
 * that paints itself, choosing between the named image and a clock symbol at each paint. The view
 * holds no state that changes later; showsMarkImage() passes the question on to the mark, which
 * looks the asset up again.
 */
#include "Views/RunHistory/RunHistoryLoadingDetailView.h"

#include "Views/Controls/ActivityIndicator.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/NamedImages.h"
#include "Views/Style/Symbols.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

// The mark on a faint accent circle; the asset is looked up each time it is drawn.
class LoadingMark final : public QWidget {
public:
    LoadingMark(const QString &imageName, QWidget *parent) : QWidget(parent), m_imageName(imageName)
    {
        // The 58-point image box leaves a 9-point rim of the 76-point circle around it.
        setFixedSize(76, 76);
        Accessibility::setHidden(this);
        // Tagging is decided once, here, while paintEvent() chooses between image and symbol at
        // every draw.
        if (!NamedImages::contains(imageName))
            Symbols::tag(this, QStringLiteral("clock.arrow.circlepath"));
    }

    bool showsImage() const { return NamedImages::contains(m_imageName); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor circle = Theme::colorFor(this, ThemeColor::accent);
        circle.setAlphaF(0.1f);
        // Without this the painter's default pen would outline the circle.
        painter.setPen(Qt::NoPen);
        painter.setBrush(circle);
        painter.drawEllipse(QRectF(rect()));
        const QPixmap mark = NamedImages::pixmap(m_imageName, QSizeF(58, 58), devicePixelRatioF());
        if (!mark.isNull()) {
            // Centre by the logical size, since a high-density pixmap has more pixels than points.
            // A mark shown at 58 x 40 is drawn at x = (76 - 58) / 2 = 9 and y = (76 - 40) / 2 =
            // 18. The source rectangle below stays in the pixmap's own pixels.
            const QSizeF shown = mark.deviceIndependentSize();
            painter.drawPixmap(QRectF((width() - shown.width()) / 2, (height() - shown.height()) / 2,
                                      shown.width(), shown.height()),
                               mark, QRectF(mark.rect()));
            return;
        }
        const qreal box = Symbols::boxSize(32);
        Symbols::paint(painter, QRectF((width() - box) / 2, (height() - box) / 2, box, box),
                       QStringLiteral("clock.arrow.circlepath"),
                       Theme::colorFor(this, ThemeColor::secondaryLabel), SymbolWeight::semibold);
    }

private:
    QString m_imageName;
};

} // namespace

RunHistoryLoadingDetailView::RunHistoryLoadingDetailView(QWidget *parent, const QString &markImage)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RunHistoryLoadingDetailView"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    m_mark = new LoadingMark(markImage, this);
    m_indicator = new ActivityIndicator(16, this);
    Accessibility::setLabel(m_indicator, QStringLiteral("Loading run"));
    auto *title = new ThemedLabel(QStringLiteral("Loading run"), ThemeColor::label, this);
    title->setFont(Theme::font(TextStyle::headline));
    title->setAlignment(Qt::AlignCenter);
    auto *detail = new ThemedLabel(QStringLiteral("Preparing the output, artifacts, and request details."),
                                   ThemeColor::secondaryLabel, this);
    detail->setFont(Theme::font(TextStyle::callout));
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(18);
    // This stretch and the one at the end share the spare height equally, which keeps the group
    // vertically centred.
    layout->addStretch();
    layout->addWidget(m_mark, 0, Qt::AlignHCenter);
    layout->addWidget(m_indicator, 0, Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addWidget(detail);
    layout->addStretch();
}

bool RunHistoryLoadingDetailView::showsMarkImage() const
{
    // The cast holds because the constructor puts nothing but a LoadingMark in m_mark; the header
    // can only declare it as a QWidget, as the class is local to this file.
    return static_cast<LoadingMark *>(m_mark)->showsImage();
}
