// The unattended mode of Project1, for tests and scripts that need the program to end by
// itself. Set DIDU_PROJECT1_QUIT_AFTER_MS to a positive number of milliseconds N:
//   - every message box closes itself after N ms (its text also goes to standard error);
//   - the main form closes N ms after the message loop starts, so the program exits
//     with exit code 0 as if the user had closed the window.
// Without the variable (or with anything but a positive integer) nothing changes.
#pragma once

#include <diduzedido/vcl/Application.h>

namespace didu {

// Call before the main form is created, so that message boxes raised during its
// creation close themselves too.
void ApplyUnattendedRun(TApplication& AApplication);

}  // namespace didu
