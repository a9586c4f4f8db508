#pragma once

#include "Views/Style/ColorScheme.h"

#include <QObject>

#include <memory>
#include <optional>

// What the desktop says about the look the user wants: a light or dark preference and whether
// animations should be reduced. Answers may arrive late; a change is signalled.
class DesktopAppearance : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~DesktopAppearance() override;

    // The stated preference, or nothing when the desktop states none or cannot be asked.
    virtual std::optional<ColorScheme> preferredColorScheme() const = 0;
    // False until the desktop says otherwise.
    virtual bool reduceMotion() const = 0;
    // Whether borders and separators should stand out more; false until the desktop says so.
    virtual bool increasedContrast() const { return false; }
    // Whether states shown by colour should carry a shape too; false until the desktop says so
    // (the desktops this reads state no such preference yet).
    virtual bool differentiateWithoutColor() const { return false; }

    // The desktop's own source (the Settings portal on the session bus).
    static std::unique_ptr<DesktopAppearance> create(QObject *parent = nullptr);

Q_SIGNALS:
    void preferredColorSchemeChanged();
    void reduceMotionChanged();
    void increasedContrastChanged();
    void differentiateWithoutColorChanged();
};
