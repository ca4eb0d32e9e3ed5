// DIDUzedidoCore: the logger, its attributes, the handler base and the console and custom
// file handlers.
#pragma once

#include <diduzedido/DIDUzedidoUtils.h>
#include <diduzedido/core/ActiveLevel.h>
#include <diduzedido/core/BraceLogging.h>
#include <diduzedido/core/Logger.h>
#include <diduzedido/core/OutputFormats.h>
#include <diduzedido/core/Validation.h>
#include <diduzedido/core/Validations.h>
#include <diduzedido/handlers/BaseOutputHandler.h>
#include <diduzedido/handlers/ConsoleOutputHandler.h>
#include <diduzedido/handlers/CustomFileOutputHandler.h>
#include <diduzedido/tags/FormatLanguage.h>
