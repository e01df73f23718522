// The mirror's page: index.html, mirror.js, mirror.css and the favicon
// under mirror/page/, embedded at build time. The HTML carries
// placeholders, {{NAME}}, that are filled in once when the server starts:
// the run's token and id and the facts of page_facts.h, which the script
// reads from the page's meta tags. The query options the page reads are in
// docs/mirror.md.
#pragma once

#include <string>

namespace Murmurel {

struct mirrorPage {
  std::string html;
  std::string script;
  std::string style;
  std::string favicon;  // image/x-icon
  // The channel view (/channel): no placeholders, no token.
  std::string channelHtml;
  std::string channelScript;
  std::string channelStyle;
};

mirrorPage makeMirrorPage(const std::string& token, const std::string& runId);

}  // namespace Murmurel
