// The listing's rules: each File's name against the one before it and against the structure's
// entries, and the parts' names against their Files' through two digests, so that nothing of
// the structure need be kept until the Files come.
#include "ListingRules.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "EntryKind.h"
#include "FormatNames.h"
#include "IdentifierSets.h"
#include "OXEUnicodeString.h"
#include "PartName.h"
#include "Problems.h"

namespace talvxml::verify {

namespace {

// Adds a text to a digest of many with its length first, so that no two lists of texts give
// the same bytes.
void AddToDigest(MRVSysSHA_256Stream& digest, std::string_view text) {
    const std::uint64_t size = text.size();
    unsigned char length[8];
    // Lowest byte first whatever the machine's own order: a length of 300 gives 2C 01 and six
    // zeros. With it, "ab", "c" and "a", "bc" feed different bytes.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(size >> (8 * i));
    digest.Add(length, sizeof length);
    digest.Add(text.data(), text.size());
}

} // namespace

bool StructureEntries::OnStart(XmlStream& stream, const XmlStartTag& tag) {
    if (stream.Depth() == 1) namespace_ = tag.uri;
    open_.Start(words_, tag.name, tag.uri, namespace_);
    // Cleared at every start and set anew at every end, so that InFileName() holds for no longer
    // than the one event.
    fileName_ = false;
    const Element element = open_.Current();
    bool ended = false;
    if (stream.Depth() == 3 && open_.Parent() == Element::kProductStructure &&
        open_.GrandParent() == Element::kRoot) {
        // A Rep3DAggr comes after its Product as a sibling, so an entry is known to be complete
        // only when the next Product starts or the structure ends. The entry before is therefore
        // closed here, ahead of the count and the resets for the new one.
        if (element == Element::kProduct) {
            ended = EndEntry();
            inEntry_ = true;
            ++entries_;
            hasRep_ = false;
            pendingName_.clear();
            pendingPath_.clear();
            pendingLine_ = 0;
        } else if (element == Element::kRep3DAggr) {
            hasRep_ = true;
        }
    } else if (stream.Depth() == 2 && element == Element::kFile) {
        ++files_;
    }
    return ended;
}

bool StructureEntries::OnEnd(XmlStream& stream, std::string_view text) {
    // Read before open_.End() below, while the ending element is still the current one.
    const Element element = open_.Current();
    const Element parent = open_.Parent();
    fileName_ = stream.Depth() == 3 && element == Element::kName && parent == Element::kFile &&
                open_.GrandParent() == Element::kRoot;
    bool ended = false;
    if (stream.Depth() == 4 && element == Element::kName && parent == Element::kProduct &&
        open_.GrandParent() == Element::kProductStructure && inEntry_) {
        // Held as pending because a Rep3DAggr may still follow and decide whether this entry is a
        // part. Line and path are taken now, since the stream has moved on by the time the entry
        // ends.
        pendingName_.assign(text);
        pendingLine_ = stream.ElementLine();
        pendingPath_ = stream.Path();
    } else if (stream.Depth() == 2 && element == Element::kProductStructure) {
        // No Product follows the last entry, so the structure's end closes it.
        ended = EndEntry();
    }
    open_.End();
    return ended;
}

// Settles what the open entry was and moves its pending values to where the Ended* methods read
// them. False when no entry is open, as at the first Product or in an empty structure.
bool StructureEntries::EndEntry() {
    if (!inEntry_) return false;
    inEntry_ = false;
    // A second Product without a Rep3DAggr is reported as such; here it counts as a part.
    part_ = hasRep_ || assembly_ != 0;
    // OnStart counts a new Product only after this call, so entries_ is still the position of the
    // entry that ended: if the third is the first without a Rep3DAggr, assembly_ becomes 3.
    if (!part_) assembly_ = entries_;
    // The moved-from strings hold nothing to rely on until OnStart clears them for the next entry.
    name_ = std::move(pendingName_);
    namePath_ = std::move(pendingPath_);
    nameLine_ = pendingLine_;
    return true;
}

ListingRules::ListingRules(XmlStream& stream, ProblemSink& problems)
    : problems_(problems), entries_(stream) {}

void ListingRules::OnStart(XmlStream& stream, const XmlStartTag& tag) {
    if (entries_.OnStart(stream, tag) && entries_.EndedPart()) {
        AddToDigest(structure_, entries_.EndedName());
        ++parts_;
    }
}

void ListingRules::OnEnd(XmlStream& stream, std::string_view text, bool /*leaf*/) {
    if (entries_.OnEnd(stream, text) && entries_.EndedPart()) {
        AddToDigest(structure_, entries_.EndedName());
        ++parts_;
    }
    // Comes after entries_.OnEnd, which sets the flag and leaves File() at the File this Name
    // belongs to.
    if (entries_.InFileName()) CheckFileName(stream, text);
}

// Checks one File's Name by itself, against the assembly's position and against the Name before
// it. The tests don't exclude one another, so one name can give several problems. Assembly() must
// be settled by now, which holds when the product structure comes before the Files.
void ListingRules::CheckFileName(XmlStream& stream, std::string_view name) {
    const auto problem = [&](const std::string& message) {
        problems_.Add(stream.ElementLine(), stream.Path(), "Name " + Quoted(name) + message);
    };
    const std::uint64_t file = entries_.File();
    const std::uint64_t assembly = entries_.Assembly();
    if (name.find('/') != std::string_view::npos) {
        problem(" holds '/', which no name of a file in a folder holds");
    }
    if (name == "." || name == "..") {
        problem(" names a folder, never a file that a listing gives");
    }
    if (name.size() > format::kNameBytesLimit) {
        problem(" has " + std::to_string(name.size()) +
                " bytes; a file system's name holds at most " +
                std::to_string(format::kNameBytesLimit));
    }
    const EntryKind kind = ClassifyEntry(name);
    if (kind == EntryKind::kMetadata) {
        problem(" ends in '" + std::string(format::kMetadataSuffix) +
                "': a conversion reads such a file as metadata and gives it no File");
    } else if (kind == EntryKind::kNote) {
        problem(" ends in '" + std::string(format::kNoteSuffix) +
                "': a conversion passes over such a note and gives it no File");
    }
    const bool assemblyName = kind == EntryKind::kAssembly;
    // Files and entries are matched by position. With the assembly at 3, File 3 must have the
    // suffix, File 2 may have it, and File 5 may not. Without an assembly the position is 0, which
    // no File has, so any File with the suffix is reported.
    if (file == assembly && !assemblyName) {
        problem(" is the assembly's file but does not end in '" +
                std::string(format::kAssemblySuffix) + "'");
    } else if (assemblyName && file > assembly) {
        problem(" ends in '" + std::string(format::kAssemblySuffix) +
                (assembly == 0
                     ? "', but no Product is an assembly's"
                     : "' after the assembly's file: the last such name is the assembly"));
    }

    // The order of a listing: by the names' bytes, each once. A name that is not UTF-8 would
    // stand in the document as its Windows-1252 reading, out of this order; the converter
    // refuses such a folder, and its document is checked with the folder.
    if (hasPrevious_ && !(previousName_ < name)) {
        problem(" does not follow " + Quoted(previousName_) +
                ", the Name of the File before it: a folder's listing gives its names in the "
                "order of their bytes, each once");
    }
    // Kept even when it was out of order, so each name is judged by its direct neighbour: in a, c,
    // b, d only b is reported.
    previousName_.assign(name);
    hasPrevious_ = true;

    // The assembly's name is left out on both sides. Parts enter one digest in entry order and the
    // other in File order, so the digests agree only when the nth part matches the nth of these
    // Files.
    if (file != assembly) {
        AddToDigest(files_, PartNameOf(name));
        ++partFiles_;
    }
}

// Equal counts with different digests mean that at least one pair differs, though not which.
// Without any parts both digests are of nothing and agree.
bool ListingRules::NamesDiffer() {
    if (parts_ != partFiles_) return false; // the references say what is missing
    unsigned char mine[32], theirs[32];
    if (!structure_.Finish(mine) || !files_.Finish(theirs)) {
        return true; // the second pass compares them one by one
    }
    return std::memcmp(mine, theirs, sizeof mine) != 0;
}

NamePairing::NamePairing(XmlStream& stream, ProblemSink& problems, DocumentSource files)
    : problems_(problems), entries_(stream), reading_(std::move(files)) {
    names_ = std::make_unique<FileNames>(reading_.Stream());
    // The collector is attached before the reading is opened, so that it misses no event. If
    // opening fails, Compare does nothing.
    reading_.Stream().AddReader(names_.get());
    std::string error;
    readable_ = reading_.Open(error);
}

void NamePairing::OnStart(XmlStream& stream, const XmlStartTag& tag) {
    if (entries_.OnStart(stream, tag) && entries_.EndedPart()) Compare();
}

void NamePairing::OnEnd(XmlStream& stream, std::string_view text, bool /*leaf*/) {
    if (entries_.OnEnd(stream, text) && entries_.EndedPart()) Compare();
}

void NamePairing::Compare() {
    // The second reading is asked to go on only until a name is waiting, so the queue need not
    // hold the whole listing. A part for which no name comes is passed over.
    if (!readable_ || !reading_.Until([&] { return !names_->names.empty(); })) return;
    const std::string file = std::move(names_->names.front());
    // Each part uses up one name whether or not it matches, which keeps the later pairs aligned.
    // The text was moved out first, since this destroys the queue's element.
    names_->names.pop_front();
    const std::string_view expected = PartNameOf(file);
    if (entries_.EndedName() == expected) return;
    // Reported where the part's Name stood; the stream itself is already at the next Product or at
    // the structure's end.
    problems_.Add(entries_.EndedNameLine(), entries_.EndedNamePath(),
                  "Name " + Quoted(entries_.EndedName()) + " is not the name of its File " +
                      Quoted(file) + " without its last " + std::to_string(format::kPartNameCut) +
                      " characters, " + Quoted(expected));
}

void NamePairing::FileNames::OnStart(XmlStream& stream, const XmlStartTag& tag) {
    // What this returns is of no use here: the structure is followed only to learn the assembly's
    // position and to count the Files.
    entries_.OnStart(stream, tag);
}

void NamePairing::FileNames::OnEnd(XmlStream& stream, std::string_view text, bool /*leaf*/) {
    entries_.OnEnd(stream, text);
    // Leaves out the assembly's File just as CheckFileName does, so that the queue lines up with
    // the parts alone.
    if (entries_.InFileName() && entries_.File() != entries_.Assembly()) names.emplace_back(text);
}

} // namespace talvxml::verify
