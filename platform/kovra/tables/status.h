// uACPI's statuses in the library's numbering.
#pragma once

#include "platform/kovra/kovra32.h"

#include <uacpi/status.h>

#include <string>

namespace kovra::tables {

// A uACPI status as the library's AE_* code. uACPI gives one status where the
// reference interpreter has several (a division by zero is a bad encoding
// to it); the call's first error line tells them apart.
ACPI_STATUS StatusOf(uacpi_status status, const std::string &firstError = "");

} // namespace kovra::tables
