#include "Services/Packages/PackageFailure.h"

#include "Utilities/ShownText.h"

QString PackageFailure::description() const
{
    // The one way out for every failure of a package operation: whatever text of the package an
    // error carries (a file error's path, a decoder's key), the message is escaped and bounded.
    return ShownText::shortened(std::visit([](const auto &error) { return error.description(); }, m_error),
                                ShownText::messageLength);
}
