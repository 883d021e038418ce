// The platform's file utilities: the document writer's life cycle and the line splitter.
#pragma once

#include <functional>
#include <memory>

#include "OXEIXMLPPWriter.h"
#include "OXEListValOXEUnicodeString.h"
#include "OXEUnicodeString.h"

class PLMBasicFileUtilities {
public:
    // Fills `writer` with a writer on a new, empty document that will stand at `path` once
    // endDocument succeeds. Returns 0, or OXE_E_CREATE_DOCUMENT (nothing is written; the reason
    // is in OXEGetLastErrorText()) when the folder is missing or not writable.
    static long createWriter(const OXEUnicodeString& path, OXEIXMLPPWriter_var& writer);

    // Finishes the document of `writer`: all its bytes reach the disk and the file takes its
    // final name. Returns 0, or a negative status (OXE_E_WRITE_DOCUMENT,
    // OXE_E_FINISH_DOCUMENT, OXE_E_INCOMPLETE_DOCUMENT, OXE_E_WRITER_USAGE) when the document
    // is not complete at its path; an earlier document there then stays as it was.
    // Raises the null-handle error on an empty handle.
    static long endDocument(OXEIXMLPPWriter_var& writer);

    // Finishes the document of `writer` as endDocument does, but leaves it under its temporary
    // name, closed and not yet flushed, in `pending` (see DocumentFile), for a caller that commits
    // many documents at once. A writer without a file of its own (one that SetWriterFactory put
    // in place) finishes its document itself and leaves `pending` empty. Returns 0 or a negative
    // status as endDocument does. Raises the null-handle error on an empty handle.
    static long endDocumentPending(OXEIXMLPPWriter_var& writer,
                                   std::unique_ptr<DocumentFile>& pending);

    // Fills `pieces` with the parts of `text` between occurrences of `separator`, in order and
    // unchanged, empty parts included: "a;b" gives "a" and "b", "a;" gives "a" and "".
    // Returns 0, or OXE_E_INVALID_ARGUMENT for an empty separator.
    static long split(const OXEUnicodeString& text, const OXEUnicodeString& separator,
                      OXEListValOXEUnicodeString& pieces);

    // What createWriter does instead of making a file writer, while set: the seam where a test
    // puts a failing or recording writer. An empty function restores the file writer.
    using WriterFactory =
        std::function<long(const OXEUnicodeString& path, OXEIXMLPPWriter_var& writer)>;
    static void SetWriterFactory(WriterFactory factory);
};
