#pragma once

#include <Python.h>

#include "penalties/time/time_output.hpp"
#include "py_output/py_ref.hpp"

#include <vector>

namespace ambling_heron {

// A new list of new PyEvent_Work / PyEvent_Wait / PyEvent_Travel objects, one per event, in
// order. Creates the seven event and payload classes on first need.
PyRef schedule_list(const std::vector<ScheduleEvent>& schedule);

}  // namespace ambling_heron
