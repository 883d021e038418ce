// What a PendingDocument holds: the finished document's file, and where it is in its steps.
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
    // Kept while the document waits and once it is committed (its open folder is flushed
    // through it); gone once it is discarded or failed.
    std::unique_ptr<DocumentFile> document;
    PendingDocument::State state = PendingDocument::State::kWaiting;
};
