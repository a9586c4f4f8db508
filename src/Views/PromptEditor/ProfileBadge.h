#pragma once

#include "Models/AIBackend.h"

#include <QWidget>

// The capsules beside a profile's name: "DEFAULT" in white on the accent colour, and "CLI"
// (indigo) or "API" (teal) in their colour on the same colour at 0.13.
class ProfileBadge : public QWidget {
    Q_OBJECT

public:
    enum class Kind { defaultProfile, backend };

    static ProfileBadge *defaultBadge(QWidget *parent = nullptr);
    static ProfileBadge *backendKindBadge(AIBackend backend, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QColor textColor() const;
    QColor fillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProfileBadge(Kind kind, AIBackend backend, QWidget *parent);

    Kind m_kind;
    AIBackend m_backend;
    QString m_text;
};
