/*
 * Turns a response's status into display text, and joins an error's kind, optional URL and
 * optional cause into one line.
 */
#include "http/http_types.h"

#include "http/status_text.h"

namespace quorvel {

std::string HttpResponse::status_text() const { return quorvel::status_text(status); }

std::string HttpError::text() const {
  std::string text = kind;
  if (!url.empty()) text += " for url (" + url + ")";
  if (!cause.empty()) text += ": " + cause;
  return text;
}

}  // namespace quorvel
