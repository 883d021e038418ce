// The document writer on a DocumentFile, and the line splitter.
#include "PLMBasicFileUtilities.h"

#include <memory>
#include <mutex>
#include <string_view>

#include "DocumentFile.h"
#include "OXEStatus.h"
#include "XMLStreamWriter.h"

namespace {

// A streaming writer that owns the file it writes and commits it when the document is finished.
class FileDocumentWriter final : public OXEXMLDocumentWriter {
public:
    // `file` must not be null: it is dereferenced here to give xml_ its target, which stays at the
    // same address when the owning pointer is moved.
    explicit FileDocumentWriter(std::unique_ptr<DocumentFile> file)
        : file_(std::move(file)), xml_(*file_, 256 * 1024) {}

    long StartElement(const OXEUnicodeString& name, const OXEUnicodeString& r1,
                      const OXEUnicodeString& r2) override {
        return xml_.StartElement(name, r1, r2);
    }
    long AddAttribute(const OXEUnicodeString& name, const OXEUnicodeString& value,
                      const OXEUnicodeString& r1, const OXEUnicodeString& r2) override {
        return xml_.AddAttribute(name, value, r1, r2);
    }
    long WriteText(const OXEUnicodeString& text) override { return xml_.WriteText(text); }
    long EndElement() override { return xml_.EndElement(); }

    long Finish() override {
        const long status = FinishXml();
        return status < 0 ? status : file_->Commit();
    }

    long FinishPending(std::unique_ptr<DocumentFile>& pending) override {
        long status = FinishXml();
        if (status >= 0) status = file_->Close();
        // Ownership passes only after a successful Close; on failure `pending` is untouched and
        // the file stays with this writer. Afterwards file_ is null, which makes another Finish or
        // FinishPending return OXE_E_WRITER_USAGE.
        if (status >= 0) pending = std::move(file_);
        return status;
    }

private:
    // The document's last bytes to the file.
    long FinishXml() {
        if (!file_) return OXE_E_WRITER_USAGE; // finished before
        const long status = xml_.Finish();
        // Only these two statuses get this text; other failures leave the last error text as
        // xml_.Finish() left it.
        if (status == OXE_E_INCOMPLETE_DOCUMENT || status == OXE_E_WRITER_USAGE) {
            OXESetLastErrorText("document was not completed; nothing was written");
        }
        return status;
    }

    // Declared before xml_ because members are constructed in this order and destroyed in reverse:
    // xml_ is given *file_ and goes first.
    std::unique_ptr<DocumentFile> file_;
    XMLStreamWriter xml_;
};

std::mutex factoryMutex;
PLMBasicFileUtilities::WriterFactory writerFactory; // guarded by factoryMutex

} // namespace

void ThrowErrorNullVar() {
    throw OXENullVarError();
}

void PLMBasicFileUtilities::SetWriterFactory(WriterFactory factory) {
    std::lock_guard<std::mutex> lock(factoryMutex);
    writerFactory = std::move(factory);
}

long PLMBasicFileUtilities::createWriter(const OXEUnicodeString& path,
                                         OXEIXMLPPWriter_var& writer) {
    {
        std::lock_guard<std::mutex> lock(factoryMutex);
        // The factory runs with factoryMutex held, and that mutex is not recursive: a factory must
        // not call createWriter or SetWriterFactory itself. The block ends before the file is
        // made, so file creation does not hold the lock.
        if (writerFactory) return writerFactory(path, writer);
    }
    std::unique_ptr<DocumentFile> file;
    const long status = DocumentFile::Create(path.ConvertToChar(), file);
    if (status < 0) return status;
    writer.Reset(std::make_unique<FileDocumentWriter>(std::move(file)));
    return OXE_OK;
}

long PLMBasicFileUtilities::endDocument(OXEIXMLPPWriter_var& writer) {
    auto* document = dynamic_cast<OXEXMLDocumentWriter*>(writer.operator->());
    if (document == nullptr) return OXE_OK; // a writer with nothing to finish
    return document->Finish();
}

long PLMBasicFileUtilities::endDocumentPending(OXEIXMLPPWriter_var& writer,
                                               std::unique_ptr<DocumentFile>& pending) {
    auto* document = dynamic_cast<OXEXMLDocumentWriter*>(writer.operator->());
    if (document == nullptr) return OXE_OK; // a writer with nothing to finish
    return document->FinishPending(pending);
}

// Pieces are appended, so entries already in the list stay in front. An empty text gives one empty
// piece.
long PLMBasicFileUtilities::split(const OXEUnicodeString& text, const OXEUnicodeString& separator,
                                  OXEListValOXEUnicodeString& pieces) {
    const std::string_view all = text.View();
    const std::string_view sep = separator.View();
    // An empty separator would be found at `from` itself and never move it, so the loop would not
    // end.
    if (sep.empty()) return OXE_E_INVALID_ARGUMENT;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = all.find(sep, from);
        const std::string_view piece =
            all.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
        pieces.Append(OXEUnicodeString(piece.data(), piece.size()));
        if (at == std::string_view::npos) break;
        // Matches do not overlap: "aaa" split by "aa" finds one at 0 and goes on from 2, giving ""
        // and "a". `from` is at most the text's size, where substr still yields an empty piece.
        from = at + sep.size();
    }
    return OXE_OK;
}
