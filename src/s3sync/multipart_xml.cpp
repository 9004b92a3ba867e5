/*
 * Writes the completion body as plain text and reads the replies with pugixml, looking up elements
 * directly below the root. The two readers treat unparsable XML differently: parseUploadId fails,
 * while checkCompleteReply counts it as success.
 */
#include "s3sync/multipart_xml.h"

#include "base/text.h"

#include <fmt/format.h>
#include <pugixml.hpp>

namespace vantor::s3sync {

namespace {

constexpr const char *kNamespace = "http://s3.amazonaws.com/doc/2006-03-01/";

// Character data with the three characters XML reserves in text escaped.
std::string escapeText(std::string_view text) {
  // Building a new string in one pass keeps the ampersand of an inserted entity from being escaped
  // again. The reserved size is a lower bound, since escapes lengthen the text.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

} // namespace

std::string completeUploadBody(const std::vector<CompletedPart> &parts) {
  std::string body = fmt::format("<CompleteMultipartUpload xmlns=\"{}\">", kNamespace);
  for (const CompletedPart &part : parts) {
    body += fmt::format("<Part><PartNumber>{}</PartNumber><ETag>{}</ETag></Part>", part.number,
                        escapeText(part.etag));
  }
  body += "</CompleteMultipartUpload>";
  return body;
}

Result<std::string> parseUploadId(std::string_view xml) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size());
  if (!parsed) return fail(parsed.description());
  // pugixml gives an empty string for a missing element, not a null pointer, so an absent and an
  // empty ID both end in the check below.
  const std::string id(text::trimSpace(document.document_element().child("UploadId").text().get()));
  if (id.empty()) return fail("the reply names no upload ID");
  return id;
}

Status checkCompleteReply(std::string_view xml) {
  pugi::xml_document document;
  // An empty or unreadable body after 200 is no report of failure.
  if (!document.load_buffer(xml.data(), xml.size())) return {};
  const pugi::xml_node root = document.document_element();
  if (std::string_view(root.name()) != "Error") return {};
  // A missing Code or Message reads as empty text, so the failure is still reported.
  return failf("{}: {}", root.child("Code").text().get(), root.child("Message").text().get());
}

} // namespace vantor::s3sync
