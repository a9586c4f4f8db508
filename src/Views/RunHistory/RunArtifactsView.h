#pragma once

#include "Models/RunArtifact.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class QThreadPool;
class RunArtifactCard;
class UrlOpener;

// "Artifacts" over a grid of artifact cards in the given order: as many columns as fit at 180
// pixels or more each, 10 apart, worked out again on every resize.
class RunArtifactsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 180;
    static constexpr int spacing = 10;

    RunArtifactsView(const QList<RunArtifact> &artifacts, UrlOpener &opener, QThreadPool &pool,
                     QWidget *parent = nullptr);

    static int columnCount(int width);
    int columns() const { return m_columns; }
    const QList<RunArtifactCard *> &cards() const { return m_cards; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int columns);

    QGridLayout *m_grid = nullptr;
    QList<RunArtifactCard *> m_cards;
    int m_columns = 0;
};
