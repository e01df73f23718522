// The automatic choice: whichever voice client answers, from a list of
// candidates in order of preference. Adding a client is one more entry in
// the list its maker builds (app/voice_choice.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "teamspeak/voice_client.h"

namespace Murmurel {

// Decided again in every pass while nothing answers; kept while the chosen
// client answers, also while it waits for the user (a key, a server, an
// approval). A candidate is switched on only while none before it
// answers, and switched off again once an earlier one is chosen, so a
// thread of a client that is not needed sleeps.
class autoClient : public voiceClient {
 public:
  struct candidate {
    std::unique_ptr<voiceClient> client;
    // Its answer is known only by asking it in the pass (a library called
    // on the spot): it is filled to find out, and it answers unless its
    // snapshot says it does not run. The others say so by answers().
    bool askedByFilling = false;
    // For the log: "TeamSpeak 3's ClientQuery", ...
    const char* what = "";
  };

  // `newerClientSigns` (null: none are looked for) tells whether the
  // machine shows signs of a client newer than TeamSpeak 2; it is asked at
  // most once, at the first pass that would show the unbound library's
  // fallback page.
  explicit autoClient(std::vector<candidate> candidates,
                      std::function<bool()> newerClientSigns = nullptr);

  // The chosen client's name; "none" while none answers.
  const char* name() const override;
  // When none answers, the snapshot is what the last candidate asked by
  // filling left (why it does not run), else as beginPass() left it
  // (notRunning). The unbound library's fallback (libraryNotBound) shows
  // only on a machine without signs of a newer client; with them the user
  // is told what is true: nothing runs (and the hide rule holds).
  void fill(const voiceRequest& request, voiceSnapshot& snapshot) override;
  void toggleMic() override;
  void toggleSpeaker() override;
  bool answers() const override;

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  void choose(std::size_t which);
  // Fills the snapshot from the candidate when it answers.
  bool takeIfAnswering(std::size_t which, const voiceRequest& request, voiceSnapshot& snapshot);

  std::vector<candidate> candidates_;
  std::size_t chosen_ = kNone;
  std::function<bool()> newerClientSigns_;
  std::optional<bool> newerSeen_;
};

}  // namespace Murmurel
