/*
 * Shows an image file's thumbnail without decoding on the GUI thread. Each show event asks the
 * shared cache first and, on a miss, starts one decode on the pool; the watcher's handler then
 * fills the cache and hands the picture to setThumbnail, which swaps placeholder and painting.
 * Hiding only marks the running decode as unwanted. The pool is held by reference and must outlive
 * the view.
 */
#include "Views/RunHistory/RunArtifactThumbnailView.h"

#include "Views/Controls/ActivityIndicator.h"
#include "Views/Controls/SymbolView.h"
#include "Views/RunHistory/RunArtifactPresentation.h"
#include "Views/RunHistory/RunArtifactThumbnailCache.h"
#include "Views/Style/Accessibility.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

RunArtifactThumbnailView::RunArtifactThumbnailView(const QString &path, QThreadPool &pool, QWidget *parent)
    : QWidget(parent), m_path(path), m_pool(pool)
{
    m_placeholder = new QWidget(this);
    m_placeholder->setObjectName(QStringLiteral("thumbnailPlaceholder"));
    auto *stack = new QVBoxLayout(m_placeholder);
    stack->setSpacing(8);
    stack->setAlignment(Qt::AlignCenter);
    auto *spinner = new ActivityIndicator(14, m_placeholder);
    spinner->setObjectName(QStringLiteral("thumbnailSpinner"));
    Accessibility::setLabel(spinner, QStringLiteral("Loading artifact preview"));
    stack->addWidget(spinner, 0, Qt::AlignHCenter);
    stack->addWidget(
        new SymbolView(QStringLiteral("photo"), 22, SymbolWeight::semibold, ThemeColor::green, m_placeholder),
        0, Qt::AlignHCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_placeholder);
}

void RunArtifactThumbnailView::loadThumbnail()
{
    RunArtifactThumbnailCache &cache = RunArtifactThumbnailCache::shared();
    // A miss is passed on too: it clears an earlier picture and brings the placeholder back.
    setThumbnail(cache.image(RunArtifactPresentation::artifactThumbnailCacheKey(m_path)));
    if (m_thumbnail || m_loading)
        return;
    m_loading = true;
    m_cancelled = false;
    ++m_decodes;
    auto *watcher = new QFutureWatcher<std::optional<QImage>>(this);
    // Watcher and connection belong to the view, so its destruction during a decode also ends the
    // delivery.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const std::optional<QImage> image = watcher->result();
        m_loading = false;
        if (m_cancelled) {
            Q_EMIT loadFinished();
            return;
        }
        // A failed decode is not cached, so the next appearance tries again.
        if (image)
            RunArtifactThumbnailCache::shared().insert(
                RunArtifactPresentation::artifactThumbnailCacheKey(m_path), *image);
        setThumbnail(image);
        Q_EMIT loadFinished();
    });
    // Set after connecting, so a decode that ends at once is not missed. The worker gets a copy of
    // the path and never touches the widget.
    watcher->setFuture(QtConcurrent::run(&m_pool, [path = m_path] {
        return RunArtifactPresentation::makeArtifactThumbnail(path,
                                                              RunArtifactPresentation::thumbnailPixelSize);
    }));
}

void RunArtifactThumbnailView::setThumbnail(const std::optional<QImage> &image)
{
    m_thumbnail = image;
    m_placeholder->setVisible(!image);
    update();
}

void RunArtifactThumbnailView::paintEvent(QPaintEvent *)
{
    if (!m_thumbnail)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = QRectF(rect()).adjusted(6, 6, -6, -6);
    // Fits either way, enlarging small images: in a 212 × 112 view the area is 200 × 100, and a 50
    // × 50 image is drawn 100 × 100 at (56, 6).
    QSizeF size = QSizeF(m_thumbnail->size()).scaled(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                        size.width(), size.height());
    painter.drawImage(target, *m_thumbnail);
}

void RunArtifactThumbnailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadThumbnail();
}

void RunArtifactThumbnailView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_loading)
        m_cancelled = true;
}
