#include "Services/Packages/PackageFailure.h"

QString PackageFailure::description() const
{
    return std::visit([](const auto &error) { return error.description(); }, m_error);
}
