// The control interface of the simulated terminal: what tests, the simulator
// and the engine libraries use to create and start terminal images, drive the
// keyboard and the scanner's view, inject faults and read the logs. Libraries
// written for the terminal never include this header.
//
// Thread-safety: every function may be called from any thread; the terminal's
// state is guarded by the platform's locks, always taken in one order (the
// loader's, then the terminal's). The virtual clock's rule for several
// threads is stated in control_clock.h.
//
// This header gathers the interface's parts; a caller may include only the
// part it uses, each of which opens with its own thread and ownership rules:
//   control_text.h     UTF-8 and UTF-16 conversions
//   control_image.h    terminal images, their profile, building, host paths
//   control_owner.h    the image's holder (control.lock) and giving it up
//   control_input.h    the keyboard, the tray program, the scanner's view
//   control_clock.h    the virtual clock and its rule for several threads
//   control_faults.h   fault injection
//   control_process.h  listings of the simulated process, its end, and how
//                      unloading waits for window procedures on other threads
//   control_logs.h     the journal, the relay trace, console and message boxes
//
// C programs use the parts an application's tests need through vxsim.h.
#pragma once

#include "platform/control_clock.h"
#include "platform/control_faults.h"
#include "platform/control_image.h"
#include "platform/control_input.h"
#include "platform/control_logs.h"
#include "platform/control_owner.h"
#include "platform/control_process.h"
#include "platform/control_text.h"
