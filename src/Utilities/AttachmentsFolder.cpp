#include "Utilities/AttachmentsFolder.h"

#include "Utilities/DataFolder.h"

namespace AttachmentsFolder {

Expected<QString, FileError> location(FileOperations &files)
{
    return DataFolder::subfolder(QLatin1String(folderName), files);
}

} // namespace AttachmentsFolder
