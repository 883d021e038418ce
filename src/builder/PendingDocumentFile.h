// What a PendingDocument holds: the finished document's file.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "Conversion.h"
#include "DocumentFile.h"

struct talvxml::PendingDocument::File {
    explicit File(std::unique_ptr<DocumentFile> file)
        : temporaryPath(file->TemporaryPath()),
          finalPath(file->FinalPath()),
          folder(file->Folder()),
          document(std::move(file)) {}

    std::string temporaryPath, finalPath, folder; // kept once the document is committed
    std::unique_ptr<DocumentFile> document;       // empty once committed or discarded
};
