#include "Utilities/CancellationToken.h"

void CancellationToken::cancel(Reason reason) const
{
    int expected = unset;
    m_reason->compare_exchange_strong(expected, int(reason));
    m_source.request_stop();
}

CancellationToken::Reason CancellationToken::reason() const
{
    const int reason = m_reason->load();
    return reason == unset ? Reason::requested : Reason(reason);
}

bool CancellationToken::isCancelled() const
{
    return m_source.stop_requested();
}

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) const
{
    return Registration(std::make_unique<Registration::Callback>(m_source.get_token(), std::move(callback)));
}
