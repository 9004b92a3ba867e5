/*
 * Cuts an image reference down to its repository without checking its form.
 */
#include "apitypes/image_repository.h"

namespace vantor::apitypes {

std::string imageRepository(std::string_view image) {
  // The digest goes first, or its own colon would be taken for the tag's.
  image = image.substr(0, image.find('@'));
  const auto colon = image.rfind(':');
  const auto slash = image.rfind('/');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon > slash))
    image = image.substr(0, colon);
  return std::string(image);
}

} // namespace vantor::apitypes
