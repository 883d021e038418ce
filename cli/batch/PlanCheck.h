// The checks of a batch's paths before anything is written: folders that are one folder under
// two names (a link in OUTROOT), and a report or failed list that the batch itself would
// overwrite or read.
#pragma once

#include <string>
#include <vector>

#include "batch/BatchEngine.h"

namespace talvxml::cli {

// "" or why the batch cannot run: two components whose output folders are one folder, or a
// component whose output folder is another component's input folder (its own is fine, as
// `convert X X` is). Looks only at the folders that exist; those the batch makes are new.
std::string CheckOutputFolders(const std::vector<PlannedComponent>& plan);

// "" or why `option` (--report, --failed) cannot write `path`: it is one of the batch's
// documents (OUTROOT/<name>/TALVXML.xml), it lies in a component's input folder (it would be
// read as that component's file), or it is the list file `listFile` (empty or "-": none).
std::string CheckRecordFile(const std::string& option, const std::string& path,
                            const std::vector<PlannedComponent>& plan, const std::string& listFile);

} // namespace talvxml::cli
