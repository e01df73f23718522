// The mirror's page: the HTML (which carries the run's token and id for
// the script), its script and its style sheet. The page reads its theme,
// scale and whether to show its controls from the query:
// ?theme=lcd|backlit|amber|transparent&scale=N&controls=0.
#pragma once

#include <string>

namespace Murmurel {

std::string mirrorPageHtml(const std::string& token, const std::string& runId);
const std::string& mirrorPageScript();
const std::string& mirrorPageStyle();

}  // namespace Murmurel
