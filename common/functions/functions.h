// The mapping function library: everything a user's mapping calls on field
// values, in value forms and nullable pointer forms. Include this one header.
// See each family's header for its contract; pointer forms hand out objects
// of kiv::g_ObjectCache valid until its next Recycle.
#pragma once

#include "common/functions/base64_compression.h"
#include "common/functions/byte_string.h"
#include "common/functions/calling_forms.h"
#include "common/functions/decimal_functions.h"
#include "common/functions/hashes.h"
#include "common/runtime/values/random_engine.h"
#include "common/functions/random_ip.h"
#include "common/functions/rsa.h"
#include "common/runtime/string_case.h"
#include "common/functions/unicode_string.h"
#include "common/runtime/utf8.h"
#include "common/records/table.h"
