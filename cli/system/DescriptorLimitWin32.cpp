// The workers fitted to the files a process may open: Windows gives a process handles by the
// million, so every worker asked for fits.
#include <algorithm>

#include "system/DescriptorLimit.h"

namespace talvxml::cli {

DescriptorFit FitWorkersToDescriptors(unsigned asked, bool /*verify*/) {
    DescriptorFit fit;
    fit.workers = std::max(asked, 1U);
    return fit;
}

} // namespace talvxml::cli
