/*
 * Builds the daily hours, checking that they open strictly before they close.
 */
#include "penalties/time/operation_times.hpp"

#include "error.hpp"

namespace ambling_heron {

OperationTimes::OperationTimes(TimeOfDay daily_start, TimeOfDay daily_end)
    : daily_start(daily_start)
    , daily_end(daily_end) {
    AH_CHECK(daily_start < daily_end);
}

}  // namespace ambling_heron
