// The builder's friend: reaches its private members for the tests and the fuzzers.
#pragma once

#include <utility>

#include "ExportMetadata.h"
#include "OXEIXMLPPWriter.h"
#include "TALVXMLBuilder.h"

// Static forwarders that let a caller drive single steps of a TALVXMLBuilder without running a
// whole conversion. Each takes the builder as its first argument and keeps no state of its own, so
// whatever a step changes stays in that builder or in the arguments passed by reference.
class TALVXMLBuilderTestAccess {
public:
    // Returns a reference, so a caller can set the counter as well as read it.
    static int& idCounter(TALVXMLBuilder& b) { return b.idCounter; }
    static long ComputeIDfromString(TALVXMLBuilder& b, OXEUnicodeString in, OXEUnicodeString& out) {
        return b.ComputeIDfromString(std::move(in), out);
    }
    static void buildID(TALVXMLBuilder& b, OXEUnicodeString& id, int n) { b.buildID(id, n); }
    // Spreads the fields of `m` over the builder's separate parameters, in the order it expects.
    static void handleProduct(TALVXMLBuilder& b, ExportMetadata& m, OXEIXMLPPWriter_var& w,
                              int fileCount) {
        b.handleProduct(m.uniqueId, m.name, m.description, m.timeCreated, m.timeModified, w,
                        fileCount);
    }
    // As handleProduct, but `partName` goes in where the name stands, and m.name is not used.
    static void handlePart(TALVXMLBuilder& b, ExportMetadata& m, OXEUnicodeString& partName,
                           OXEIXMLPPWriter_var& w, int fileCount) {
        b.handlePart(m.uniqueId, partName, m.description, m.timeCreated, m.timeModified, w,
                     fileCount);
    }
    static void handleFile(TALVXMLBuilder& b, OXEUnicodeString& uniqueId, OXEIXMLPPWriter_var& w,
                           OXEUnicodeString& entryName) {
        b.handleFile(uniqueId, w, entryName);
    }
    static long readMetadataFile(TALVXMLBuilder& b, const OXEUnicodeString& path,
                                 ExportMetadata& m) {
        return b.readMetadataFile(path, m);
    }
    static long writeHeader(TALVXMLBuilder& b, OXEIXMLPPWriter_var& w, const ExportMetadata& m,
                            int productIndex) {
        return b.writeHeader(w, m, productIndex);
    }
};
