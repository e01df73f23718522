// The auth answer read as it streams in: the same model as the whole
// answer parsed at once, however the pieces fall; only what the model's
// bounds keep is held; what is not JSON gives nothing.
#include "teamspeak/clients/ts5/remote_apps_answer_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Murmurel::test {

namespace {

// One entry of a clientInfos list, built to trip a reader that counts brackets: the badges value
// is a string with escaped quotes, "]" and "}" inside, and the nickname holds a quote and a "[".
// channelId goes out as a string and id as a number. extra lands between two fields, so it must
// end with its own comma.
std::string client(int id, int channel, const std::string& extra = "") {
  return R"({"channelId":")" + std::to_string(channel) + R"(","id":)" + std::to_string(id) +
         R"(,"properties":{"away":0,"badges":"{\"list\":[\"a]\",\"}\"]}","inputHardware":1,)"
         R"("nickname":"N\"[)" + std::to_string(id) + R"(]",)" + extra + R"("talkPower":"75"}})";
}

// The clients are numbered upward from firstClient, all in channel 3, and the first is the user's
// own. clientId stands before clientInfos, so a streaming reader knows the own id before the first
// entry arrives.
std::string connection(int id, int clients, int firstClient = 1) {
  std::string list;
  for (int i = 0; i < clients; ++i) list += (i > 0 ? "," : "") + client(firstClient + i, 3);
  return R"({"channelInfos":{"rootChannels":[{"id":"3","parentId":"0","properties":{"name":"Raid"}}],)"
         R"("subChannels":{"3":[{"id":"8","parentId":"3","properties":{"name":"Quiet"}}]}},)"
         R"("clientId":)" + std::to_string(firstClient) + R"(,"clientInfos":[)" + list +
         R"(],"id":)" + std::to_string(id) + R"(,"properties":{"name":"Server )" + std::to_string(id) +
         R"("},"status":4})";
}

// current is pasted in unquoted and names the connection shown. type and status follow the lists,
// so the reader has to carry on correctly after them.
std::string answer(const std::vector<std::string>& connections, const std::string& current = "2") {
  std::string list;
  for (size_t i = 0; i < connections.size(); ++i) list += (i > 0 ? ",\n " : "") + connections[i];
  return R"({"payload":{"apiKey":"k-1","connections":[)" + list + R"(],"currentConnectionId":)" +
         current + R"(},"status":{"code":0,"message":"ok"},"type":"auth"})";
}

// Reads `text` in pieces of `piece` bytes into `model`; the fields left.
json readInPieces(remoteAppsModel& model, const std::string& text, size_t piece, bool* ok = nullptr) {
  remoteAppsAnswerReader reader(model);
  reader.begin();
  bool fine = true;
  // piece must not be 0, or the loop never moves on. substr shortens the last piece, and the first
  // refused piece ends the feeding.
  for (size_t at = 0; at < text.size() && fine; at += piece) {
    fine = reader.feed(std::string_view(text).substr(at, piece));
  }
  if (ok != nullptr) *ok = fine;
  // Called after a refused piece too: the callers expect a discarded value then, and the model's
  // snapshot is left unfinished.
  json fields = reader.finish();
  if (!fields.is_discarded()) {
    const json* payload = member(fields, "payload");
    // The entries here have empty client lists, since the clients went into the model during feed.
    // Each entry is handed over under its position in the list, and finishSnapshot comes last.
    if (const json* list = payload != nullptr ? member(*payload, "connections") : nullptr) {
      size_t index = 0;
      for (const json& entry : *list) model.snapshotConnection(index++, entry);
    }
    model.finishSnapshot(payload != nullptr ? *payload : json::object(), 0);
  }
  return fields;
}

// Flattens the model in its stored order, so a changed order fails the comparison as well. Client
// 10 in channel 3 reads as 10@3=N"[10].
std::string describe(const remoteAppsModel& model) {
  std::string out;
  for (const remoteTab& tab : model.tabs()) {
    out += "tab " + std::to_string(tab.id) + " '" + tab.serverName + "' own " +
           std::to_string(tab.ownClientId) + " status " + std::to_string(tab.status) + ":";
    for (const remoteChannel& c : tab.channels) out += " #" + std::to_string(c.id) + "=" + c.name;
    for (const remoteClient& c : tab.clients) {
      out += " " + std::to_string(c.id) + "@" + std::to_string(c.channelId) + "=" + c.nickname;
    }
    out += "\n";
  }
  const remoteTab* shown = model.shownTab();
  return out + "shown " + (shown != nullptr ? std::to_string(shown->id) : "none");
}

TEST(RemoteAppsAnswerReader, GivesTheModelOfTheWholeAnswerHoweverThePiecesFall) {
  // Clients 1 to 3 and 10 to 11: no id is shared, so a client put in the wrong tab shows up in the
  // text.
  const std::string text = answer({connection(1, 3), connection(2, 2, 10)});
  remoteAppsModel whole;
  whole.loadSnapshot(parseMessage(text)["payload"], 0);
  // Pieces of one byte cut through every escape, number and name; the last size feeds the whole
  // answer at once.
  for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{64}, text.size()}) {
    remoteAppsModel streamed;
    json fields = readInPieces(streamed, text, piece);
    ASSERT_FALSE(fields.is_discarded()) << piece;
    EXPECT_EQ(describe(streamed), describe(whole)) << "pieces of " << piece;
    EXPECT_EQ(textOf(&fields["type"]), "auth");
    EXPECT_EQ(textOf(&fields["payload"]["apiKey"]), "k-1");
    // The lists are left out of the fields.
    const json& clients = fields["payload"]["connections"][0]["clientInfos"];
    EXPECT_TRUE(clients.is_array() && clients.empty());
  }
  EXPECT_EQ(whole.shownTab()->id, 2);
  EXPECT_EQ(whole.shownTab()->findClient(10)->nickname, "N\"[10]");
}

TEST(RemoteAppsAnswerReader, KeepsOnlyWhatTheModelBounds) {
  // Clients past the bound, an entry too long to be real, connections past
  // the most tabs, and fields beyond their bound.
  std::vector<std::string> tabs{connection(1, static_cast<int>(kMaxRemoteClients) + 500)};
  // Ids run from 1 to kMaxRemoteTabs + 5, five connections more than are kept.
  for (int id = 2; id <= static_cast<int>(kMaxRemoteTabs) + 5; ++id) tabs.push_back(connection(id, 1));
  std::string text = answer(tabs, "1");
  const std::string longName(kMaxListEntryBytes, 'z');
  // The name alone is kMaxListEntryBytes long, so the entry around it is over the bound. Only the
  // first connection has a client 2, so the search can't hit another.
  text.replace(text.find(client(2, 3)), client(2, 3).size(), client(2, 3, "\"x\":\"" + longName + "\","));
  remoteAppsModel model;
  remoteAppsAnswerReader reader(model);
  reader.begin();
  size_t most = 0;
  for (size_t at = 0; at < text.size(); at += 4096) {
    ASSERT_TRUE(reader.feed(std::string_view(text).substr(at, 4096)));
    most = std::max(most, reader.heldBytes());
  }
  // The bound doesn't depend on the answer's length: 64 KiB plus a single entry, measured after
  // each piece.
  EXPECT_LE(most, 64 * 1024 + kMaxListEntryBytes);
  // 4,596 entries, 4,096 kept: the long one and 499 past the bound.
  EXPECT_EQ(reader.entriesSkipped(), 500u);
  json fields = reader.finish();
  ASSERT_FALSE(fields.is_discarded());
  EXPECT_EQ(fields["payload"]["connections"].size(), kMaxRemoteTabs);
  size_t index = 0;
  for (const json& entry : fields["payload"]["connections"]) model.snapshotConnection(index++, entry);
  model.finishSnapshot(fields["payload"], 0);
  ASSERT_EQ(model.tabs().size(), kMaxRemoteTabs);
  EXPECT_EQ(model.tabs()[0].clients.size(), kMaxRemoteClients);
  EXPECT_EQ(model.tabs()[0].findClient(2), nullptr) << "the long entry was kept";
  EXPECT_NE(model.tabs()[0].findClient(3), nullptr);
  EXPECT_EQ(model.shownTab()->id, 1);

  // The user listed last of 6,000: still found, in the place kept for them,
  // whether the answer is read whole or streamed.
  std::string late = connection(7, 6000, 10);
  const std::string own = R"("clientId":10,)";
  // Ids run from 10 to 6009, so this makes the last entry the user's own, with the id given as a
  // string this time.
  late.replace(late.find(own), own.size(), R"("clientId":"6009",)");
  const std::string lateAnswer = answer({late}, "7");
  remoteAppsModel whole;
  whole.loadSnapshot(parseMessage(lateAnswer)["payload"], 0);
  remoteAppsModel streamed;
  ASSERT_FALSE(readInPieces(streamed, lateAnswer, 1000).is_discarded());
  for (const remoteAppsModel* m : {&whole, &streamed}) {
    ASSERT_NE(m->shownTab(), nullptr);
    // The user's place counts within the bound and is not added on top of it.
    EXPECT_EQ(m->shownTab()->clients.size(), kMaxRemoteClients);
    ASSERT_NE(m->shownTab()->own(), nullptr);
    EXPECT_EQ(m->shownTab()->own()->nickname, "N\"[6009]");
  }

  // Fields alone past their bound: the answer fails, it is not read on.
  std::string padded = answer({connection(1, 1)});
  // The padding sits at the top level, outside any list, so no entry can be skipped to make room
  // for it.
  padded.insert(padded.find("\"type\""), "\"pad\":\"" + std::string(kMaxAnswerFieldsBytes, 'p') + "\",");
  bool ok = true;
  remoteAppsModel other;
  EXPECT_TRUE(readInPieces(other, padded, 65536, &ok).is_discarded());
  EXPECT_FALSE(ok);
}

TEST(RemoteAppsAnswerReader, WhatIsNotAJsonObjectGivesNothing) {
  const std::string good = answer({connection(1, 2)});
  // The first two are valid JSON but not objects. The first 20 bytes of the good answer end right
  // after "apiKey", so the added brace comes where a colon is due. The 40 nested arrays are well
  // formed and refused for their depth. The empty text never reaches feed, so finish follows begin
  // directly.
  const std::string cases[] = {
      "[1,2]",
      "\"auth\"",
      good.substr(0, good.size() - 1),  // cut short
      good + "{}",                     // two values
      good.substr(0, 20) + "}" + good.substr(20),
      "{\"a\":" + std::string(40, '[') + std::string(40, ']') + "}",
      "{\"payload\" 1}",
      "",
  };
  for (const std::string& text : cases) {
    remoteAppsModel model;
    EXPECT_TRUE(readInPieces(model, text, 5).is_discarded()) << text.substr(0, 80);
  }
  // The same reader takes a good answer after a bad one.
  remoteAppsModel model;
  remoteAppsAnswerReader reader(model);
  reader.begin();
  reader.feed("{\"type\":[");
  EXPECT_TRUE(reader.finish().is_discarded());
  // begin has to drop the array left open by the bad answer, or the good one would be read as its
  // contents.
  reader.begin();
  reader.feed(good);
  EXPECT_EQ(textOf(&reader.finish()["type"]), "auth");
}

}  // namespace

}  // namespace Murmurel::test
