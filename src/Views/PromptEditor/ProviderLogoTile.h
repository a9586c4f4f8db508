#pragma once

#include "Models/AIProfile.h"

#include <QWidget>

#include <optional>

// A profile's provider mark: the 34-point logo (or the "cube" symbol when there is no profile or
// no logo file) on the text background in a rounded square, centred in a 38-point frame. Hidden
// from accessibility; the row beside it names the profile.
class ProviderLogoTile : public QWidget {
    Q_OBJECT

public:
    explicit ProviderLogoTile(QWidget *parent = nullptr);

    void setProfile(const std::optional<AIProfile> &profile);
    // True while the "cube" placeholder is drawn.
    bool isPlaceholder() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<AIBackend> m_backend;
};
