// The unattended mode of Project1, for tests and scripts that need the program to end by
// itself or to leave a picture of its window.
//   DIDU_PROJECT1_QUIT_AFTER_MS=N, a positive number of milliseconds:
//     - every message box closes itself after N ms (its text also goes to standard error);
//     - the main form closes N ms after the message loop starts, but not before the
//       screenshot below is saved, so the program exits with exit code 0 as if the user
//       had closed the window.
//     Anything but a positive integer counts as unset.
//   DIDU_PROJECT1_SCREENSHOT=FILE: once the main form has been shown and painted, its
//     client area is saved to FILE as a PNG image (618 x 424 at a device pixel ratio of 1).
//     A file that cannot be written is reported on standard error and ends the program
//     with exit code 1. The window stays open afterwards unless the variable above is set.
// Without the variables nothing changes.
#pragma once

#include <diduzedido/vcl/Application.h>

namespace didu {

// Call before the main form is created, so that message boxes raised during its
// creation close themselves too.
void ApplyUnattendedRun(TApplication& AApplication);

}  // namespace didu
