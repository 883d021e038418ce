// What a PendingDocument holds: the finished document's file.
#pragma once

#include <memory>

#include "Conversion.h"
#include "DocumentFile.h"

struct talvxml::PendingDocument::File {
    std::unique_ptr<DocumentFile> document; // empty once committed or discarded
};
