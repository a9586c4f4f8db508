#pragma once

#include "Models/AIBackend.h"
#include "Views/Style/Theme.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;

// The provider menu of the profile editor: the logo tile, the closed menu's two labels and the
// menu's rows.

// A backend's logo on a square tile, scaled to fit inside an inset of max(18 % of the tile, 3 px),
// centred; without a logo file, the "cube" symbol in the backend's colour. The file is read each
// time a tile is built.
class BackendLogoView : public QWidget {
    Q_OBJECT

public:
    using Loader = std::function<std::optional<QImage>(AIBackend)>;

    BackendLogoView(AIBackend backend, qreal size, QWidget *parent = nullptr, const Loader &loader = {});

    // Reads the backend's file through the provider logos' resource lookup.
    static std::optional<QImage> loadLogoImageResource(AIBackend backend);
    // Where an image of `imageSize` is drawn on a tile of side `size`.
    static QRectF logoRect(qreal size, const QSizeF &imageSize);
    static ThemeColor fallbackColor(AIBackend backend);

    AIBackend backend() const { return m_backend; }
    bool showsFallback() const { return !m_image; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AIBackend m_backend;
    qreal m_size;
    std::optional<QImage> m_image;
};

// The closed provider menu: a chosen backend (logo, title, badge, subtitle) or, before a choice,
// "Select your provider". Both are 78 px high so the rows below never move, unless the card is
// too narrow for its texts on one line each: they wrap, and it grows.
class BackendDropdownLabel : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 78;

    // None shows the placeholder.
    explicit BackendDropdownLabel(std::optional<AIBackend> backend, QWidget *parent = nullptr);
    std::optional<AIBackend> backend() const { return m_backend; }
    QString title() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<AIBackend> m_backend;
    ElidedLabel *m_title = nullptr;
};

// One entry of the open provider menu: logo, title, subtitle and, when selected, a check mark.
class BackendMenuRow : public QWidget {
    Q_OBJECT

public:
    BackendMenuRow(AIBackend backend, bool isSelected, QWidget *parent = nullptr);
    AIBackend backend() const { return m_backend; }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AIBackend m_backend;
    bool m_selected;
};
