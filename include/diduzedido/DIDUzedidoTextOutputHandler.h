// DIDUzedidoTextOutputHandler: the plain-text file handler. Including it also keeps the
// handler's registration by class name in a static link.
#pragma once

#include <diduzedido/handlers/TextOutputHandler.h>
