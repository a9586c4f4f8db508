#pragma once

#include "Models/AIProfile.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

// What the main window uses of the AI profiles' model.
class AIProfileViewModelInterface : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const QList<AIProfile> &profiles() const = 0;
    virtual std::optional<QUuid> selectedID() const = 0;
    virtual void setSelectedID(const std::optional<QUuid> &id) = 0;
    // Reads every profile; a selection no longer listed moves to the first, or to none.
    virtual void reload() = 0;
    // Stores a new "New Profile", selects it and announces the change.
    virtual void createProfile() = 0;

    // The listed profile whose id is selected, or none.
    std::optional<AIProfile> selectedProfile() const;

Q_SIGNALS:
    void profilesChanged();
    void selectedIDChanged();
};
