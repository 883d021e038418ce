// The document writer on a DocumentFile, and the line splitter.
#include "PLMBasicFileUtilities.h"

#include <memory>
#include <mutex>
#include <string_view>

#include "DocumentFile.h"
#include "OXEStatus.h"
#include "XMLStreamWriter.h"

namespace {

// The file a FileDocumentWriter writes, made before the writer that streams into it.
struct DocumentFileHolder {
    explicit DocumentFileHolder(std::unique_ptr<DocumentFile> document)
        : file(std::move(document)) {}
    std::unique_ptr<DocumentFile> file;
};

// A streaming writer that owns the file it writes and commits it when the document is finished.
// Its element operations are the stream writer's own, so a call through the handle goes there
// at once.
class FileDocumentWriter final : private DocumentFileHolder, public XMLStreamWriter {
public:
    explicit FileDocumentWriter(std::unique_ptr<DocumentFile> document)
        : DocumentFileHolder(std::move(document)), XMLStreamWriter(*file, 256 * 1024) {}

    long Finish() override {
        const long status = FinishXml();
        return status < 0 ? status : file->Commit();
    }

    long FinishPending(std::unique_ptr<DocumentFile>& pending) override {
        long status = FinishXml();
        if (status >= 0) status = file->Close();
        if (status >= 0) pending = std::move(file);
        return status;
    }

private:
    // The document's last bytes to the file.
    long FinishXml() {
        if (!file) return OXE_E_WRITER_USAGE; // finished before
        const long status = XMLStreamWriter::Finish();
        if (status == OXE_E_INCOMPLETE_DOCUMENT || status == OXE_E_WRITER_USAGE) {
            OXESetLastErrorText("document was not completed; nothing was written");
        }
        return status;
    }
};

std::mutex factoryMutex;
PLMBasicFileUtilities::WriterFactory writerFactory; // guarded by factoryMutex

} // namespace

XMLStreamWriter* talvxml::OwnStreamWriter(const OXEIXMLPPWriter_var& writer) {
    return dynamic_cast<FileDocumentWriter*>(writer.Get());
}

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

long PLMBasicFileUtilities::split(const OXEUnicodeString& text, const OXEUnicodeString& separator,
                                  OXEListValOXEUnicodeString& pieces) {
    const std::string_view all = text.View();
    const std::string_view sep = separator.View();
    if (sep.empty()) return OXE_E_INVALID_ARGUMENT;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = all.find(sep, from);
        const std::string_view piece =
            all.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
        pieces.Append(OXEUnicodeString(piece.data(), piece.size()));
        if (at == std::string_view::npos) break;
        from = at + sep.size();
    }
    return OXE_OK;
}
