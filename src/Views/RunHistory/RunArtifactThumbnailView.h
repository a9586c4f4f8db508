#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

class ActivityIndicator;
class QThreadPool;
class SymbolView;

// An image artifact's preview: the cached thumbnail, else a placeholder (spinner and photo symbol)
// while the thumbnail is decoded on the screen pool. Each appearance loads again (cheap while the
// shared cache holds it). Hiding the view drops a decode under way; showing it again meanwhile
// starts no second decode. A file that gives no image keeps the placeholder.
class RunArtifactThumbnailView : public QWidget {
    Q_OBJECT

public:
    RunArtifactThumbnailView(const QString &path, QThreadPool &pool, QWidget *parent = nullptr);

    QString path() const { return m_path; }
    std::optional<QImage> thumbnail() const { return m_thumbnail; }
    bool isLoading() const { return m_loading; }
    // How many decodes this view has started.
    int decodeCount() const { return m_decodes; }

    void loadThumbnail();

Q_SIGNALS:
    // A decode ended, shown or dropped.
    void loadFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setThumbnail(const std::optional<QImage> &image);

    QString m_path;
    QThreadPool &m_pool;
    std::optional<QImage> m_thumbnail;
    bool m_loading = false;
    // Set when the view went away during the decode under way.
    bool m_cancelled = false;
    int m_decodes = 0;
    QWidget *m_placeholder = nullptr;
};
