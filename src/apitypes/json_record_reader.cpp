/*
 * Holds the one shared error that sends decoding to the DOM.
 */
#include "apitypes/json_record_reader.h"

namespace vantor::apitypes::detail {

const Error &needsDocument() {
  static const Error sentinel("the document needs the DOM decoder");
  return sentinel;
}

} // namespace vantor::apitypes::detail
