/*
 * Reads one page of a ListObjectsV2 reply and decides whether another has to be fetched.
 * parseListPage() turns the XML into a ListPage, failing as a whole if one value is malformed, and
 * ListContinuation::next() takes that page and gives the token for the following request. One
 * ListContinuation must serve all pages of a listing, since it recognises repeated tokens by
 * remembering the earlier ones.
 */
#include "s3sync/list_page.h"

#include "base/text.h"

#include <pugixml.hpp>

#include <charconv>

namespace vantor::s3sync {

namespace {

Result<bool> parseBool(std::string_view text) {
  if (text == "true" || text == "1") return true;
  // Empty text is what a missing element yields, so a reply without IsTruncated counts as the last
  // page.
  if (text == "false" || text == "0" || text.empty()) return false;
  return failf("IsTruncated {} is not a boolean", text::quote(text));
}

Result<std::int64_t> parseSize(std::string_view text) {
  std::int64_t value = 0;
  if (text.empty()) return value;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" is caught by the end check;
  // 9223372036854775808 is caught by the error code, as it exceeds the 64-bit range.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
    return failf("Size {} is not a whole number", text::quote(text));
  }
  return value;
}

std::string trimQuotes(std::string_view etag) {
  while (!etag.empty() && etag.front() == '"')
    etag.remove_prefix(1);
  while (!etag.empty() && etag.back() == '"')
    etag.remove_suffix(1);
  return std::string(etag);
}

} // namespace

Result<ListPage> parseListPage(std::string_view xml) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size());
  if (!parsed) return fail(parsed.description());
  const pugi::xml_node root = document.document_element();
  if (!root) return fail("no root element");

  ListPage page;
  // A missing child gives a null node whose text is "", so no presence checks are needed.
  VANTOR_TRY_ASSIGN(page.isTruncated,
                    parseBool(text::trimSpace(root.child("IsTruncated").text().get())));
  // Left untrimmed, since the token has to go back to the server as it came.
  page.nextContinuationToken = root.child("NextContinuationToken").text().get();
  for (pugi::xml_node contents : root.children("Contents")) {
    Object object;
    object.key = contents.child("Key").text().get();
    VANTOR_TRY_ASSIGN(object.size, parseSize(text::trimSpace(contents.child("Size").text().get())));
    object.etag = trimQuotes(contents.child("ETag").text().get());
    page.objects.push_back(std::move(object));
  }
  return page;
}

// Gives no token when the listing is complete, the next token when it goes on, and an error when
// it could not proceed.
Result<std::optional<std::string>> ListContinuation::next(const ListPage &page) {
  if (!page.isTruncated) return std::nullopt;
  const std::string &token = page.nextContinuationToken;
  if (token.empty()) return fail("says the listing goes on but gives no continuation token");
  // Keeping all earlier tokens, not just the last, also catches longer cycles such as A, B, A.
  if (!seen_.insert(token).second) {
    return fail("repeats a continuation token - the listing would never end");
  }
  return token;
}

} // namespace vantor::s3sync
