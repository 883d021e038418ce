// The builder's life cycle and the conversion run: the scan, then the write.
#include "ConversionRun.h"

#include <optional>
#include <string>
#include <string_view>

#include "OXEStatus.h"
#include "TraceLog.h"
#include "TraceMute.h"

TALVXMLBuilder::TALVXMLBuilder() : idCounter(0) {}

TALVXMLBuilder::~TALVXMLBuilder() = default;

long TALVXMLBuilder::convertIntoTALVXML(OXEUnicodeString& inputFolder,
                                        OXEUnicodeString& outputFolder, int& /*unused*/,
                                        int& /*unused*/) {
    // The document as it comes, whatever the scan finds.
    const talvxml::detail::RunOptions options;
    talvxml::detail::ScanResult scan;
    talvxml::detail::WriteResult written;
    return talvxml::detail::ConversionRun::Execute(*this, inputFolder, outputFolder, options, scan,
                                                   written);
}

namespace talvxml::detail {

namespace {

// A NUL in a folder name would cut the path the system is given short, so that the run read and
// wrote another folder: such a name is refused before anything is read or written.
long RefuseNul(const OXEUnicodeString& folder) {
    std::string shown;
    for (const char c : folder.NarrowView()) {
        if (c == '\0') {
            shown += "\\0";
        } else {
            shown += c;
        }
    }
    OXESetLastErrorText("folder name '" + shown +
                        "' holds a NUL character, which no path can hold");
    return OXE_E_INVALID_ARGUMENT;
}

bool HoldsNul(const OXEUnicodeString& text) {
    return text.NarrowView().find('\0') != std::string_view::npos;
}

} // namespace

long ConversionRun::Execute(TALVXMLBuilder& builder, const OXEUnicodeString& inputFolder,
                            const OXEUnicodeString& outputFolder, const RunOptions& options,
                            ScanResult& scan, WriteResult& written) {
    if (HoldsNul(inputFolder)) return RefuseNul(inputFolder);
    if (HoldsNul(outputFolder)) return RefuseNul(outputFolder);

    // A run traces to the sink set when it starts, or not at all: one that starts without a
    // sink keeps no note for its trace, so that a sink set meanwhile gets none of its lines
    // rather than a trace with lines missing.
    const bool traced = TraceReachesSink();
    std::optional<TraceMute> quiet;
    if (!traced) quiet.emplace();

    long status = Scan(inputFolder, outputFolder, options, traced, scan);
    if (status < 0) {
        // Read only in part, the metadata would make another document: none at all.
        if (scan.listed) TraceLog::Debug("Finished building TALVXML %i ", static_cast<int>(status));
        return status;
    }
    if (options.scanOnly) return OXE_OK;
    status = Write(builder, inputFolder, outputFolder, options, scan, written);
    return status < 0 ? status : OXE_OK;
}

} // namespace talvxml::detail
