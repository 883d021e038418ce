// The checks of a batch's paths, by the identity (FileIdentity) of what exists.
#include "batch/PlanCheck.h"

#include <talvxml/Conversion.h>

#include <filesystem>
#include <map>
#include <optional>

#include "system/FileIdentity.h"
#include "system/Utf8Path.h"

namespace talvxml::cli {

namespace {

using Identity = FileIdentity;

// The input folders of the plan by identity, the first component of each.
std::map<Identity, std::size_t> InputFolders(const std::vector<PlannedComponent>& plan) {
    std::map<Identity, std::size_t> inputs;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        // An input without an identity is left out. When two components share an input folder,
        // emplace keeps the lower index, so messages name the earlier one.
        if (const auto id = IdentityOf(plan[i].input)) inputs.emplace(*id, i);
    }
    return inputs;
}

std::string Named(const PlannedComponent& component) {
    return "component '" + component.name + "' ('" + component.input + "')";
}

} // namespace

// Walks the plan once and returns the first conflict as a message, or "" when there is none.
// Identities are compared instead of path texts, so two spellings of one folder still match.
std::string CheckOutputFolders(const std::vector<PlannedComponent>& plan) {
    const std::map<Identity, std::size_t> inputs = InputFolders(plan);
    std::map<Identity, std::size_t> outputs;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const auto id = IdentityOf(plan[i].outputFolder);
        // Without an identity there is nothing to compare, so this folder takes part in neither
        // check.
        if (!id) continue;
        if (const auto [at, added] = outputs.emplace(*id, i); !added) {
            return "the output folders '" + plan[at->second].outputFolder + "' and '" +
                   plan[i].outputFolder + "' are one folder, so " + Named(plan[at->second]) +
                   " and " + Named(plan[i]) + " would write one document";
        }
        // A component may write into its own input folder, but not into another's. With 0 reading
        // a and writing b, and 1 reading b, the lookup for 0 finds index 1 and the plan is
        // refused.
        if (const auto input = inputs.find(*id); input != inputs.end() && input->second != i) {
            return "the output folder '" + plan[i].outputFolder + "' of " + Named(plan[i]) +
                   " is the input folder of " + Named(plan[input->second]);
        }
    }
    return "";
}

std::string CheckRecordFile(const std::string& option, const std::string& path,
                            const std::vector<PlannedComponent>& plan,
                            const std::string& listFile) {
    namespace fs = std::filesystem;
    const fs::path file = PathFromUtf8(path);
    // A bare file name has an empty parent path, which stands for the current folder.
    const fs::path parent = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const auto folder = IdentityOf(Utf8FromPath(parent));
    const auto self = IdentityOf(path);
    // A file of one name only is none of the documents unless it is named as one.
    const bool linked = self && self->links > 1;
    const std::string refused = option + " '" + path + "' ";
    if (folder) {
        const std::map<Identity, std::size_t> inputs = InputFolders(plan);
        if (const auto input = inputs.find(*folder); input != inputs.end()) {
            return refused + "lies in the input folder of " + Named(plan[input->second]) +
                   ", where it would be read as one of its files";
        }
        const bool documentName = file.filename() == kDocumentName;
        for (const PlannedComponent& component : plan) {
            // Matching by folder and name also catches a document that does not exist yet.
            const auto output = documentName ? IdentityOf(component.outputFolder) : std::nullopt;
            // Looked up only for a file with several names, which spares a lookup per component
            // otherwise. A value here implies that self is set, so the comparison below may
            // dereference it.
            const auto document = linked ? IdentityOf(component.document) : std::nullopt;
            if ((output && *output == *folder) || (document && *document == *self)) {
                return refused + "is the document of " + Named(component) +
                       ", which the batch replaces";
            }
        }
    }
    // Testing self first keeps two missing identities from comparing equal; "-" is standard input,
    // not a path.
    if (self && !listFile.empty() && listFile != "-" && IdentityOf(listFile) == self) {
        return refused + "is the list file, which it would replace";
    }
    return "";
}

} // namespace talvxml::cli
