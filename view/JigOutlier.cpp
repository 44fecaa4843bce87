#include "view/JigOutlier.h"

#include <algorithm>
#include <cmath>

namespace korv::view {
namespace {

double logChoose(long n, long k)
{
    return std::lgamma(static_cast<double>(n) + 1) - std::lgamma(static_cast<double>(k) + 1)
        - std::lgamma(static_cast<double>(n - k) + 1);
}

}  // namespace

double fisherOneSided(long slotFailed, long slotAttempts, long othersFailed, long othersAttempts)
{
    const long failed = slotFailed + othersFailed;
    const long attempts = slotAttempts + othersAttempts;
    // The slot's failures are slotAttempts drawn from all attempts, of
    // which failed are failures: hypergeometric; sum its upper tail.
    const double all = logChoose(attempts, slotAttempts);
    double p = 0;
    for (long k = slotFailed; k <= std::min(failed, slotAttempts); ++k) {
        if (failed - k > othersAttempts)
            continue;
        p += std::exp(logChoose(failed, k) + logChoose(attempts - failed, slotAttempts - k) - all);
    }
    return std::min(p, 1.0);
}

}  // namespace korv::view
