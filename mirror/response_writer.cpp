#include "mirror/response_writer.h"

#include "platform/text.h"

namespace Murmurel {

namespace {

// Headers on every answer: nothing cached, nothing sniffed, the page never
// framed by another site, scripts and connections only from the mirror
// itself. Styles may also be inline, so that a streaming program's custom
// CSS (an inserted <style>) restyles the page; a style reads nothing and
// sends nothing, where an inline script could. CORS permission is added
// only by writeCorsHeaders, for an origin the user named.
const char kCommonHeaders[] =
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "X-Frame-Options: DENY\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "connect-src 'self'; img-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'none'\r\n"
    "Connection: close\r\n";

void writeStatusLine(std::string& out, int status) {
  out += "HTTP/1.1 ";
  platform::AppendDecimal(static_cast<size_t>(status), out);
  out += ' ';
  out += reasonOf(status);
  out += "\r\n";
  out += kCommonHeaders;
}

}  // namespace

const char* reasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Content Too Large";
    case 421:
      return "Misdirected Request";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

void writeCorsHeaders(std::string& out, std::string_view corsOrigin) {
  if (corsOrigin.empty()) return;
  out += "Access-Control-Allow-Origin: ";
  out += corsOrigin;
  out += "\r\nVary: Origin\r\n";
}

void writeResponse(std::string& out, int status, std::string_view type, std::string_view body,
                   std::string_view corsOrigin) {
  writeStatusLine(out, status);
  writeCorsHeaders(out, corsOrigin);
  if (!type.empty()) {
    out += "Content-Type: ";
    out += type;
    out += "\r\n";
  }
  if (status == 405) out += "Allow: GET, POST\r\n";
  out += "Content-Length: ";
  platform::AppendDecimal(body.size(), out);
  out += "\r\n\r\n";
  out += body;
}

void writeStreamHead(std::string& out, std::string_view runId, std::string_view corsOrigin) {
  writeStatusLine(out, 200);
  writeCorsHeaders(out, corsOrigin);
  out += "Content-Type: text/event-stream\r\n\r\nretry: 1000\n\n";
  out += "event: hello\ndata: {\"run\":\"";
  out += runId;
  out += "\"}\n\n";
}

void writeEvent(std::string& out, std::string_view name, std::string_view data) {
  out += "event: ";
  out += name;
  // The blank line after the data is what makes the browser dispatch the event; a raw line break
  // inside it would start a new field.
  out += "\ndata: ";
  out += data;
  out += "\n\n";
}

// A line starting with a colon is ignored by event stream parsers, so the page sees no event.
void writeKeepAlive(std::string& out) { out += ": still here\n\n"; }

}  // namespace Murmurel
