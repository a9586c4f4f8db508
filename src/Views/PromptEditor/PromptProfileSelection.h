#pragma once

#include "Models/AIProfile.h"

#include <QObject>
#include <QString>

#include <optional>

class AIProfileAvailabilityService;
class PromptWorkingCopy;

// What the AI profile section shows and writes, over the editor's working copy: the profile a run
// would take, the selection behind the picker's rows, the texts of the button, and the choice of a
// row. No widgets; the section draws from it and calls chooseProfile.
class PromptProfileSelection : public QObject {
    Q_OBJECT

public:
    // The selection value of the runtime row.
    static constexpr const char *chooseAtRuntimeValue = "__choose_at_runtime__";

    // `availability` may be null (no line is ever shown then); both must outlive this object.
    PromptProfileSelection(PromptWorkingCopy &copy, AIProfileAvailabilityService *availability,
                           QObject *parent = nullptr);

    const QList<AIProfile> &profiles() const;

    // The profile shown as chosen: none in runtime mode; in fixed mode the stored profile, else the
    // one a run would take (the library's default profile, else the first by name). The fallback is
    // only shown, never written.
    std::optional<AIProfile> selectedProfile() const;
    // The runtime value in runtime mode or without profiles, else the shown profile's id.
    QString profileSelection() const;
    // The runtime value chooses at run time, an id fixes that profile; any other text changes
    // nothing. Each write goes through the working copy's edit.
    void setProfileSelection(const QString &selection);
    // Whether a row carries the mark: the runtime row (none) in runtime mode, a profile row when its
    // id is the stored one. The display fallback is never marked.
    bool isProfileSelected(const std::optional<AIProfile> &profile) const;
    // Writes the row's value and closes the picker.
    void chooseProfile(const std::optional<AIProfile> &profile);

    // "Choose at runtime", the shown profile's backend summary, or "No AI profile selected".
    QString profileAccessibilityValue() const;
    // The availability message while the shown profile is unavailable; none otherwise.
    std::optional<QString> availabilityMessage() const;

    bool showProfilePicker() const { return m_showProfilePicker; }
    void setShowProfilePicker(bool show);

    // The backend label, then " · " and the trimmed model when there is one.
    static QString profileSubtitle(const AIProfile &profile);
    // "API" for the HTTP backend, "CLI" for the tools.
    static QString backendKindBadgeText(AIBackend backend);

Q_SIGNALS:
    // The working copy, the profiles or an availability changed: the section redraws.
    void changed();
    void showProfilePickerChanged(bool show);

private:
    PromptWorkingCopy &m_copy;
    AIProfileAvailabilityService *m_availability = nullptr;
    bool m_showProfilePicker = false;
};
