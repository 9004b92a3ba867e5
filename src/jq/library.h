// The jq library's functions, resolved from libjq.so.1 on the first use of --jq.
//
// Not linked: Debian ships libjq only as a shared library (with libonig below it), and loading
// both cost every run about a millisecond, --help and completion included, for a flag most runs
// never give. The jq headers still give the types and prototypes.
#pragma once

#include "base/error.h"

#include <jq.h>

namespace vantor::jq::lib {

// Every entry point used. A function called through the table must be listed here; loading
// fails when the library lacks one of them.
#define VANTOR_JQ_FUNCTIONS(X)                                                                     \
  X(jq_init)                                                                                       \
  X(jq_teardown)                                                                                   \
  X(jq_set_error_cb)                                                                               \
  X(jq_set_debug_cb)                                                                               \
  X(jq_set_input_cb)                                                                               \
  X(jq_set_attr)                                                                                   \
  X(jq_format_error)                                                                               \
  X(jq_compile)                                                                                    \
  X(jq_start)                                                                                      \
  X(jq_next)                                                                                       \
  X(jq_halted)                                                                                     \
  X(jq_get_exit_code)                                                                              \
  X(jq_get_error_message)                                                                          \
  X(jv_get_kind)                                                                                   \
  X(jv_copy)                                                                                       \
  X(jv_free)                                                                                       \
  X(jv_array)                                                                                      \
  X(jv_array_append)                                                                               \
  X(jv_string)                                                                                     \
  X(jv_string_sized)                                                                               \
  X(jv_string_value)                                                                               \
  X(jv_string_length_bytes)                                                                        \
  X(jv_number_value)                                                                               \
  X(jv_invalid_with_msg)                                                                           \
  X(jv_invalid_has_msg)                                                                            \
  X(jv_invalid_get_msg)                                                                            \
  X(jv_parse_sized)                                                                                \
  X(jv_dump_string)

struct Api {
// (The member name is a declarator, which parentheses would not improve.)
#define VANTOR_JQ_POINTER(name)                                                                    \
  decltype(&::name) name = nullptr; // NOLINT(bugprone-macro-parentheses)
  VANTOR_JQ_FUNCTIONS(VANTOR_JQ_POINTER)
#undef VANTOR_JQ_POINTER
};

// libjq.so.1, loaded on the first call from any thread. Later calls return the same table, or
// the same error ("libjq.so.1 could not be loaded: <reason>").
Result<const Api *> api();

} // namespace vantor::jq::lib
