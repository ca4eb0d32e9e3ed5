// DIDUzedidoCore: the logger, its attributes, the handler base and the console and custom
// file handlers.
#pragma once

#include "DIDUzedidoUtils.h"
#include "core/FormatLanguage.h"
#include "core/Logger.h"
#include "core/OutputFormats.h"
#include "core/Validation.h"
#include "core/Validations.h"
#include "handlers/BaseOutputHandler.h"
#include "handlers/ConsoleOutputHandler.h"
#include "handlers/CustomFileOutputHandler.h"
