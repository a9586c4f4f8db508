#include "support/TestDataFolder.h"

#include <QStandardPaths>

TestDataFolder::TestDataFolder()
{
    QStandardPaths::setTestModeEnabled(true);
}
