// Status values of the platform layer and the thread's last failure text.
#pragma once

#include <string>

#include "Export.h"

// Every status is a signed number: 0 or more is success, negative is failure.
enum OXEStatus : long {
    OXE_OK = 0,             // the operation did what was asked
    OXE_E_LIST_FOLDER = -1, // the input folder is missing, no folder, or cannot be read
    OXE_E_CREATE_DOCUMENT =
        -2, // the output folder is missing, not writable, or no file can be made there
    OXE_E_WRITE_DOCUMENT =
        -3, // writing the document's bytes failed (disk full, file too large, I/O error)
    OXE_E_FINISH_DOCUMENT = -4,     // flushing the document to disk or moving it into place failed
    OXE_E_INCOMPLETE_DOCUMENT = -5, // the document was finished with elements still open
    OXE_E_WRITER_USAGE =
        -6, // a writer call out of order (attribute after content, end with nothing open)
    OXE_E_UNSUPPORTED =
        -7, // an argument the operation does not support (a number format other than "%d")
    OXE_E_INVALID_ARGUMENT =
        -8, // an argument out of range (an empty separator, a folder name holding a NUL)
    OXE_E_READ_METADATA = -9, // a metadata file could not be read for a reason of the run (no file
                              // descriptor or memory left, an I/O error), or holds a line longer
                              // than a metadata line may be
    OXE_E_DIGEST = -10,       // the SHA-256 digest could not be computed
    OXE_E_COUNTER_OVERFLOW = -11, // the builder's element counter would pass its largest value
    OXE_E_REJECTED = -12, // the document has a cause an importer rejects it for (or a warning,
                          // when warnings count): it was not written
    OXE_E_STOPPED = -13,  // an exception stopped the run (no memory left, an empty writer handle)
    OXE_E_FOLDER_CHANGED = -14, // an entry of the input folder was added, removed or renamed
                                // while it was converted: the document was not written
    OXE_E_NO_DOCUMENT = -15,    // a step of a PendingDocument that holds no waiting document
                                // (none was made, or it was committed, discarded or failed)
};

// Text of the last failure that a platform operation reported on this thread, e.g.
// "cannot list folder 'in': No such file or directory". Empty when none failed yet.
TALVXML_API const std::string& OXEGetLastErrorText();

// Sets the text that OXEGetLastErrorText returns; the platform layer calls it on failure.
TALVXML_API void OXESetLastErrorText(std::string text);

// Returns `status` after recording "<what> '<path>': <reason of errnum>" as the last failure.
TALVXML_API long OXEFail(long status, const char* what, const std::string& path, int errnum);
