/*
 * Forwards to whichever error is held, so each alternative of the variant needs a description()
 * method.
 */
#include "Storage/RepositoryFailure.h"

QString RepositoryFailure::description() const
{
    return std::visit([](const auto &error) { return error.description(); }, m_error);
}
