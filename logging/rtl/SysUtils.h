// The platform's system utilities in one include: exceptions, Format, number and
// date-time formatting, the locale's settings, integer conversions and code pages.
#pragma once

#include "CodePage.h"
#include "Conversions.h"
#include "DateTime.h"
#include "Exceptions.h"
#include "Format.h"
#include "FormatFloat.h"
#include "FormatSettings.h"
