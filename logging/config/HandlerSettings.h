// A handler's settings in one section of a configuration store, read and written through
// the settings its class declares (published properties stored as a TQLXLoggerHandlerSetting):
// the ancestors' settings first, each class's in the order it declares them.
#pragma once

#include "config/ConfigurationValues.h"

namespace didu {

class TQLXLoggerBaseOutputHandler;

void WriteHandlerSettings(const TQLXLoggerBaseOutputHandler& AHandler, TConfigurationValues& AValues);

// Applies each stored setting as it is read, so an error of the store (a missing required
// value) stops the load after what came before; settings applied last wait for the others.
void ReadHandlerSettings(TQLXLoggerBaseOutputHandler& AHandler, const TConfigurationValues& AValues);

}  // namespace didu
