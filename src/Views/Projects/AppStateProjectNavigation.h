#pragma once

#include "Views/Projects/ProjectNavigation.h"

class AppState;

// The projects model's view of the shared navigation state.
class AppStateProjectNavigation final : public ProjectNavigation {
public:
    // `state` must outlive the adapter.
    explicit AppStateProjectNavigation(AppState &state) : m_state(state) {}

    bool showsProject(const QUuid &projectID) const override;
    void showAllPromptsWithoutSelection() override;

private:
    AppState &m_state;
};
