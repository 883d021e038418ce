// Makes component folders for the benchmarks, fast: empty files made with one mknod each, and
// metadata files of a few lines.
//
//   talvxml_bench_folders component DIR N          N part files, one assembly, one metadata file
//   talvxml_bench_folders mixed DIR N              N entries, a quarter .txt files and a quarter
//                                                  .csv files of a few lines each
//   talvxml_bench_folders long DIR N               as component, names of about 40 characters
//   talvxml_bench_folders catalog ROOT COUNT PARTS COUNT components of PARTS parts each
//   talvxml_bench_folders hostile DIR SEED N       N entries with odd names (see MakeHostile)
//
// Names are about 20 characters ("flange_0012345.shape3d"); the kinds of entry interleave in
// name order, so that the dropped entries lie all over the listing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "HostileText.h"

namespace {

constexpr const char* kWords[] = {"shaft", "gear", "bolt",  "flange",
                                  "rotor", "seal", "valve", "spring"};
constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "talvxml_bench_folders: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

int OpenFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) Fail("cannot make " + path);
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open " + path);
    return fd;
}

void MakeEmpty(int dir, const char* name) {
    if (mknodat(dir, name, S_IFREG | 0644, 0) != 0 && errno != EEXIST)
        Fail(std::string("cannot make ") + name);
}

void MakeWithContent(int dir, const char* name, std::string_view content) {
    const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail(std::string("cannot make ") + name);
    if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
        Fail(std::string("cannot write ") + name);
    }
    close(fd);
}

// The assembly and the metadata file of one component.
void MakeAssemblyAndMetadata(int dir, const std::string& component) {
    MakeEmpty(dir, (component + "_assembly.product").c_str());
    const std::string metadata = "\"Name\";\"Centrifugal pump " + component +
                                 "\"\n\"UniqueID\";\"vq://" + component +
                                 "-2291\"\n\"Description\";\"Single-stage centrifugal pump, 40 mm "
                                 "outlet\"\n\"CreatedTimestamp\";\"1718000000\"\n"
                                 "\"ModifiedTimestamp\";\"1718600000\"\n";
    MakeWithContent(dir, (component + ".csv").c_str(), metadata);
}

enum class Kind { kParts, kMixed, kLong };

// Entry `i` of a folder: a part file, or with kMixed one kind in four a note and one a metadata
// file; kLong names are longer than a string holds in place.
void EntryName(std::size_t i, Kind kind, char* out, std::size_t size) {
    const char* word = kWords[i % kWordCount];
    const auto number = static_cast<unsigned long>(i / kWordCount);
    const char* suffix = ".shape3d";
    if (kind == Kind::kMixed) {
        switch (number % 4) {
        case 1: suffix = "_note.txt"; break;
        case 3: suffix = "_meta.csv"; break;
        default: break;
        }
    }
    if (kind == Kind::kLong) {
        std::snprintf(out, size, "centrifugal_%s_housing_%07lu%s", word, number, suffix);
    } else {
        std::snprintf(out, size, "%s_%07lu%s", word, number, suffix);
    }
}

// What the metadata file of entry `i` of a mixed folder holds: a few lines, about 180 bytes,
// with a timestamp of its own.
std::string PartMetadata(std::size_t i) {
    const std::string seconds = std::to_string(1718000000 + i);
    return "\"Name\";\"Impeller housing " + std::to_string(i) +
           "\"\n\"Description\";\"Cast iron, machined bore, 40 mm outlet\"\n"
           "\"CreatedTimestamp\";\"" +
           seconds + "\"\n\"ModifiedTimestamp\";\"" + seconds + "\"\n\"Material\";\"EN-GJL-250\"\n";
}

// The entries 0 to count - 1 of a folder: empty, but for the metadata files of a mixed folder.
void MakeEntries(int dir, std::size_t count, Kind kind) {
    char name[96];
    for (std::size_t i = 0; i < count; ++i) {
        EntryName(i, kind, name, sizeof name);
        if (std::string_view(name).ends_with(".csv")) {
            MakeWithContent(dir, name, PartMetadata(i));
        } else {
            MakeEmpty(dir, name);
        }
    }
}

void MakeComponent(const std::string& path, std::size_t count, Kind kind) {
    const int dir = OpenFolder(path);
    MakeAssemblyAndMetadata(dir, "pump");
    MakeEntries(dir, count, kind);
    close(dir);
}

constexpr const char* kHostileSuffixes[] = {".shape3d", ".product", "uct", ".txt", "txt", "csv",
                                            ".csv",     "",         ".",   "..",   ".a"};

template <typename T, std::size_t N>
const T& Pick(std::mt19937_64& random, const T (&items)[N]) {
    return items[random() % N];
}

const char* PickPiece(std::mt19937_64& random) {
    return talvxml::test::kHostilePieces[random() % talvxml::test::kHostilePieceCount];
}

// A name of 1 to about 60 bytes (now and then up to 250) from the pieces, without "/".
std::string HostileName(std::mt19937_64& random) {
    std::string name;
    const std::size_t pieces = random() % 8 == 0 ? 40 + random() % 40 : random() % 7;
    for (std::size_t i = 0; i < pieces; ++i) name += PickPiece(random);
    name += Pick(random, kHostileSuffixes);
    for (char& c : name) c = c == '/' ? '_' : c; // the one byte besides NUL a name cannot hold
    if (name.empty() || name == "." || name == "..") name = "x" + name;
    if (name.size() > 250) name.resize(250);
    return name;
}

// A metadata file whose values hold markup, controls, "vq://" and bytes that are not UTF-8.
std::string HostileMetadata(std::mt19937_64& random) {
    const auto value = [&random] {
        std::string text;
        for (std::size_t i = random() % 6; i > 0; --i) text += PickPiece(random);
        return text;
    };
    std::string content;
    if (random() % 2 == 0) content += "\xEF\xBB\xBF";
    content += "\"Name\";\"" + value() + "\"\n";
    content += "\"UniqueID\";\"vq://" + value() + "vq://" + value() + "\"\n";
    content += "\"Description\";\"" + value() + "\"\n";
    content += "\"CreatedTimestamp\";\"" + std::to_string(random() % 4000000000ULL) + "\"\n";
    content += "\"ModifiedTimestamp\";\"-" + std::to_string(random() % 100000) + "\"\r\n";
    return content;
}

// `count` entries with hostile names, the same for the same seed on every machine (the raw
// output of mt19937_64 is fixed by the standard); some of them assemblies, notes and metadata
// files, which get hostile content.
void MakeHostile(const std::string& path, std::uint64_t seed, std::size_t count) {
    std::mt19937_64 random(seed);
    const int dir = OpenFolder(path);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = HostileName(random);
        if (name.size() >= 3 && name.compare(name.size() - 3, 3, "csv") == 0) {
            MakeWithContent(dir, name.c_str(), HostileMetadata(random));
        } else {
            MakeEmpty(dir, name.c_str());
        }
    }
    close(dir);
}

std::size_t Count(const char* text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0') {
        std::fprintf(stderr, "talvxml_bench_folders: not a count: %s\n", text);
        std::exit(2);
    }
    return static_cast<std::size_t>(value);
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if ((mode == "component" || mode == "mixed" || mode == "long") && argc == 4) {
        const Kind kind = mode == "mixed"  ? Kind::kMixed
                          : mode == "long" ? Kind::kLong
                                           : Kind::kParts;
        MakeComponent(argv[2], Count(argv[3]), kind);
        return 0;
    }
    if (mode == "hostile" && argc == 5) {
        MakeHostile(argv[2], Count(argv[3]), Count(argv[4]));
        return 0;
    }
    if (mode == "catalog" && argc == 5) {
        const std::string root = argv[2];
        const std::size_t components = Count(argv[3]);
        const std::size_t parts = Count(argv[4]);
        close(OpenFolder(root));
        char name[64];
        for (std::size_t c = 0; c < components; ++c) {
            std::snprintf(name, sizeof name, "pump%06zu", c);
            const int dir = OpenFolder(root + "/" + name);
            MakeAssemblyAndMetadata(dir, name);
            MakeEmpty(dir, "readme.txt");
            MakeEntries(dir, parts, Kind::kParts);
            close(dir);
        }
        return 0;
    }
    std::fprintf(stderr,
                 "usage: talvxml_bench_folders component|mixed|long DIR N\n"
                 "       talvxml_bench_folders catalog ROOT COUNT PARTS\n"
                 "       talvxml_bench_folders hostile DIR SEED N\n");
    return 2;
}
