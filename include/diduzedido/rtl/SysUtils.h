// The platform's system utilities in one include: exceptions, Format, number and
// date-time formatting, the locale's settings, integer conversions and code pages.
#pragma once

#include <diduzedido/rtl/CodePage.h>
#include <diduzedido/rtl/Conversions.h>
#include <diduzedido/rtl/DateTime.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Format.h>
#include <diduzedido/rtl/FormatFloat.h>
#include <diduzedido/rtl/FormatSettings.h>
