/*
 * Gives the abstract appearance interface its out-of-line destructor.
 */
#include "Views/Style/DesktopAppearance.h"

DesktopAppearance::~DesktopAppearance() = default;
