// Fault injection: the control interface arms a fault (FailNext in
// control_faults.h) and the next call of that kind fails with the chosen error.
// Every call takes the terminal lock; a start of the terminal disarms all.
#pragma once

#include "platform/control_faults.h"
#include "platform/types.h"

namespace vxsim::detail {

// Answers true (and the error) once when a fault was armed for this kind.
bool TakeFault(Fault fault, DWORD* error);
// The same for functions that fail with a last error: sets it, answers true.
bool FailByFault(Fault fault);
// Disarms every fault (a new terminal starts with none).
void ClearFaults();

}  // namespace vxsim::detail
