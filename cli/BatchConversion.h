// One component's conversion, as `talvxml convert` and each worker of a batch make it.
#pragma once

#include <string>

namespace talvxml::cli {

// Converts the folder `input` into `output`/TALVXML.xml (`output` must exist) with a fresh
// builder. Returns true, or false with the reason: "<OXEGetLastErrorText> (status N)", or what
// stopped the conversion.
bool ConvertComponent(const std::string& input, const std::string& output, std::string& reason);

} // namespace talvxml::cli
