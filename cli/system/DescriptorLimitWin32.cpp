// The workers fitted to the files a process may open: Windows gives a process handles by the
// million, so every worker and every waiting document asked for fits.
#include <algorithm>

#include "system/DescriptorLimit.h"

namespace talvxml::cli {

DescriptorFit FitWorkersToDescriptors(unsigned asked, bool /*verify*/, std::size_t waiting,
                                      unsigned /*opening*/) {
    DescriptorFit fit;
    fit.workers = std::max(asked, 1U);
    fit.waiting = std::max<std::size_t>(waiting, 1);
    return fit;
}

} // namespace talvxml::cli
