#include "Views/Settings/TransferOutcomes.h"

bool TransferOutcomes::keep(const Outcome &outcome)
{
    m_kept.append(outcome);
    if (!m_screen)
        return false;
    Q_EMIT kept();
    return true;
}
