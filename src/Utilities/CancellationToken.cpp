#include "Utilities/CancellationToken.h"

void CancellationToken::cancel() const
{
    m_source.request_stop();
}

bool CancellationToken::isCancelled() const
{
    return m_source.stop_requested();
}

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) const
{
    return Registration(std::make_unique<Registration::Callback>(m_source.get_token(), std::move(callback)));
}
