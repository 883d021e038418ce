// The five metadata texts that a component's metadata files give a run.
#pragma once

#include "OXEUnicodeString.h"

// All empty until a metadata line sets them; the two times hold the rendered text.
struct ExportMetadata {
    OXEUnicodeString name;
    OXEUnicodeString uniqueId;
    OXEUnicodeString description;
    OXEUnicodeString timeCreated;
    OXEUnicodeString timeModified;
};
