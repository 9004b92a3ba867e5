/*
 * Builds a document from text by reading one value, then refusing anything after it.
 */
#include "apitypes/json_document.h"

#include "apitypes/json_reader.h"

namespace vantor::apitypes {

Result<Json> parseJson(std::string_view text) {
  JsonReader reader(text);
  Json document;
  VANTOR_TRY(reader.readValue(document));
  VANTOR_TRY(reader.finish());
  return document;
}

} // namespace vantor::apitypes
