/*
 * Turns the files embedded in the program into the strings of a mirrorPage. Only the main page's
 * HTML passes through filledIn, which puts in the run's token and id and the constants shared with
 * the C++ side; the rest is copied byte for byte. The server builds the page on each start, once
 * the token and run id are made.
 */
#include "mirror/page_assets.h"

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "mirror/page_facts.h"

namespace Murmurel {

// Written by cmake/embed_files.cmake from mirror/page/.
extern const unsigned char kPageHtml[];
// The arrays are declared without a bound, so sizeof cannot measure them here and each length
// needs its own symbol.
extern const size_t kPageHtmlSize;
extern const unsigned char kPageScript[];
extern const size_t kPageScriptSize;
extern const unsigned char kPageStyle[];
extern const size_t kPageStyleSize;
extern const unsigned char kChannelHtml[];
extern const size_t kChannelHtmlSize;
extern const unsigned char kChannelScript[];
extern const size_t kChannelScriptSize;
extern const unsigned char kChannelStyle[];
extern const size_t kChannelStyleSize;
extern const unsigned char kPageFavicon[];
extern const size_t kPageFaviconSize;

namespace {

// The explicit length keeps zero bytes, which an icon may hold, and needs no terminator.
std::string embedded(const unsigned char* bytes, size_t size) {
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

// Replaces every {{NAME}} of `values`; a placeholder with no value is left
// as it is, which the page's tests catch.
std::string filledIn(std::string text,
                     std::initializer_list<std::pair<std::string_view, std::string>> values) {
  for (const auto& [name, value] : values) {
    const std::string placeholder = "{{" + std::string(name) + "}}";
    // The search resumes behind the inserted value, so a value holding its own placeholder cannot
    // loop forever. With X as "12", "a{{X}}b" is replaced at 1 and searched on from 3, the "b".
    // Names later in the list are still looked for inside values inserted earlier.
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
      text.replace(at, placeholder.size(), value);
    }
  }
  return text;
}

}  // namespace

mirrorPage makeMirrorPage(const std::string& token, const std::string& runId) {
  mirrorPage page;
  // The token and the id are hex, so they need no escaping in an attribute.
  page.html = filledIn(embedded(kPageHtml, kPageHtmlSize),
                       {{"TOKEN", token},
                        {"RUN", runId},
                        {"TOKEN_HEADER", kTokenHeader},
                        {"WIDTH", std::to_string(kMirrorWidth)},
                        {"HEIGHT", std::to_string(kMirrorHeight)},
                        {"BUTTONS", std::to_string(kMirrorButtons)},
                        {"ALERT_BIT", std::to_string(kPriorityAlertBit)},
                        {"DEFAULT_PORT", std::to_string(kDefaultMirrorPort)}});
  page.script = embedded(kPageScript, kPageScriptSize);
  page.style = embedded(kPageStyle, kPageStyleSize);
  page.favicon = embedded(kPageFavicon, kPageFaviconSize);
  // Not filled in: a placeholder written in the channel page would reach the browser as it stands.
  page.channelHtml = embedded(kChannelHtml, kChannelHtmlSize);
  page.channelScript = embedded(kChannelScript, kChannelScriptSize);
  page.channelStyle = embedded(kChannelStyle, kChannelStyleSize);
  return page;
}

}  // namespace Murmurel
