/*
 * Parses scenario text line by line into commands, some run at setup and the others tied to a poll
 * number. Each line is split into words, an optional time and an optional server tab are taken off
 * the front, and a cursor over the remaining words fills one command according to its verb.
 * Helpers return false as soon as something does not fit and leave the reason in the cursor, which
 * the main loop turns into an error with the line number. The result is gathered in a local
 * scenario and handed over only when every line has passed, so a failed parse leaves the caller's
 * scenario as it was.
 */
#include "sim/world/scenario.h"

#include <cstddef>
#include <initializer_list>
#include <limits>
#include <fstream>
#include <sstream>

#include "platform/outside_components.h"

namespace Murmurel::sim {
namespace {

// The value of one hex digit, or -1 for any other character. parseNumber uses it for decimal words
// too and then refuses digits at or above the base.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The carriage return counts as a blank because getline cuts only at the newline, so the lines of
// a CRLF file still end in one.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Words split at blanks; "quoted words" may hold blanks and the escapes
// \" \\ and \xHH (any byte but 00); # starts a comment outside quotes.
bool tokenize(const std::string& line, std::vector<std::string>& words, std::string& why) {
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (isSpace(c)) {
      ++i;
    } else if (c == '#') {
      // The words found so far stay valid. A line with nothing but a comment yields no words, and
      // parseScenario skips it.
      break;
    } else if (c == '"') {
      std::string word;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d != '\\') {
          word += d;
          continue;
        }
        // A backslash as the last character leaves closed false, so the line is reported as
        // lacking its closing quote.
        if (i >= line.size()) break;
        char e = line[i++];
        if (e == '"' || e == '\\') {
          word += e;
        } else if (e == 'x' && i + 1 < line.size() && hexDigit(line[i]) >= 0 &&
                   hexDigit(line[i + 1]) >= 0) {
          // i stands on the first of the two digits here. For \x41 the sum is 4 * 16 + 1 = 65, the
          // letter A. Each escape adds a single byte, so a character of two UTF-8 bytes takes two
          // escapes.
          int value = hexDigit(line[i]) * 16 + hexDigit(line[i + 1]);
          // A zero byte would cut the name short wherever it is read as a C string.
          if (value == 0) {
            why = "\\x00 cannot be part of a name";
            return false;
          }
          word += static_cast<char>(value);
          i += 2;
        } else {
          why = "unknown escape in quoted word";
          return false;
        }
      }
      if (!closed) {
        why = "quoted word without its closing quote";
        return false;
      }
      // The quotes are not remembered: an empty pair gives an empty word, and a quoted keyword is
      // the same as a bare one.
      words.push_back(word);
    } else {
      // A bare word runs to the next blank or #, so a name that holds either must be quoted. A
      // quote inside a bare word is an ordinary character.
      std::size_t start = i;
      while (i < line.size() && !isSpace(line[i]) && line[i] != '#') ++i;
      words.push_back(line.substr(start, i - start));
    }
  }
  return true;
}

// Decimal or 0x hex, optionally negative; values up to 0xFFFFFFFF wrap to
// int32 so that flag words can be written as they look.
bool parseNumber(const std::string& word, int64_t low, int64_t high, int64_t& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && word[i] == '-') {
    negative = true;
    ++i;
  }
  int base = 10;
  if (i + 1 < word.size() && word[i] == '0' && (word[i + 1] == 'x' || word[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Refuses the empty word, a lone minus sign and a bare 0x, which would otherwise pass as 0.
  if (i >= word.size()) return false;
  int64_t value = 0;
  for (; i < word.size(); ++i) {
    int digit = hexDigit(word[i]);
    if (digit < 0 || digit >= base) return false;
    value = value * base + digit;
    // Checked after each digit so that a long word cannot overflow: value is at most 2^33 before
    // the next digit, and times 16 that is far inside int64. The cap must stay above every limit
    // callers pass as high, the largest being 2^32.
    if (value > (int64_t{1} << 33)) return false;
  }
  if (negative) value = -value;
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// A cursor over the words of one command. The reading methods move past what they accept, and on
// failure store the reason and return false, so callers can chain them with && and the first
// failure is the one reported.
class lineParser {
 public:
  explicit lineParser(std::vector<std::string> words) : words_(std::move(words)) {}

  bool done() const { return pos_ >= words_.size(); }
  // Needs a word to be left; the option loops call it only after done() returned false.
  const std::string& peek() const { return words_[pos_]; }

  bool word(std::string& out, const char* what) {
    if (done()) return fail(std::string("missing ") + what);
    out = words_[pos_++];
    return true;
  }
  bool keyword(const char* expected) {
    if (done() || words_[pos_] != expected) return fail(std::string("expected '") + expected + "'");
    ++pos_;
    return true;
  }
  // A miss is no failure: nothing is consumed and no reason is stored, so the caller can try the
  // next keyword or leave the default.
  bool optionalKeyword(const char* expected) {
    if (done() || words_[pos_] != expected) return false;
    ++pos_;
    return true;
  }
  bool int32(int32_t& out, const char* what) {
    std::string text;
    int64_t value = 0;
    if (!word(text, what)) return false;
    if (!parseNumber(text, std::numeric_limits<int32_t>::min(), 0xFFFFFFFFll, value)) {
      return fail(std::string("bad ") + what + " '" + text + "'");
    }
    // Goes through uint32 so that the upper half wraps: 0xFFFFFFFF is read as 4294967295 and
    // stored as -1, the same as a written -1.
    out = static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
  }
  // Takes either the word user, which sets isUser and leaves id at 0, or a player id.
  bool player(command& c) {
    if (!done() && words_[pos_] == "user") {
      ++pos_;
      c.isUser = true;
      return true;
    }
    return int32(c.id, "player id");
  }
  bool onOff(bool& out) {
    std::string text;
    if (!word(text, "on or off")) return false;
    if (text != "on" && text != "off") return fail("expected on or off, got '" + text + "'");
    out = text == "on";
    return true;
  }
  bool entry(std::string& out) {
    if (!word(out, "entry point")) return false;
    if (!isEntryPointName(out)) return fail("unknown entry point '" + out + "'");
    return true;
  }
  // Refuses leftover words. A command that does not read its words in a loop until done() has to
  // finish with this, or a mistyped tail would be silently accepted.
  bool end() {
    if (!done()) return fail("unexpected '" + words_[pos_] + "'");
    return true;
  }
  bool fail(const std::string& why) {
    why_ = why;
    return false;
  }
  const std::string& why() const { return why_; }

 private:
  std::vector<std::string> words_;
  std::size_t pos_ = 0;
  std::string why_;
};

// Does not check for the end of the line, since both the state command and the tab command use it
// and do that themselves.
bool parseState(lineParser& p, command& c) {
  std::string name;
  if (!p.word(name, "state")) return false;
  if (name == "notrunning") {
    c.state = clientState::notRunning;
  } else if (name == "disconnected") {
    c.state = clientState::notConnected;
  } else if (name == "connected") {
    c.state = clientState::connected;
  } else {
    return p.fail("unknown state '" + name + "'");
  }
  return true;
}

// Options come in any order, and a repeated one overrides the earlier: cp 1 cp 3 leaves 3. The
// loop ends only when the words are used up, so no end() is needed after it.
bool parseJoinOptions(lineParser& p, command& c) {
  while (!p.done()) {
    if (p.optionalKeyword("cp")) {
      if (!p.int32(c.channelPrivileges, "channel privileges")) return false;
    } else if (p.optionalKeyword("sp")) {
      if (!p.int32(c.serverPrivileges, "server privileges")) return false;
    } else if (p.optionalKeyword("flags")) {
      if (!p.int32(c.flags, "flags")) return false;
    } else {
      return p.fail("unexpected '" + p.peek() + "'");
    }
  }
  return true;
}

bool parseFailOptions(lineParser& p, command& c) {
  while (!p.done()) {
    if (p.optionalKeyword("times")) {
      if (!p.int32(c.times, "times")) return false;
    } else if (p.optionalKeyword("result")) {
      if (!p.int32(c.result, "result")) return false;
      if (c.result == 0) return p.fail("a failure needs a nonzero result");
    } else if (p.optionalKeyword("text")) {
      if (!p.word(c.text, "text")) return false;
    } else {
      return p.fail("unexpected '" + p.peek() + "'");
    }
  }
  return true;
}

bool parseReason(lineParser& p, command& c) {
  if (!p.optionalKeyword("reason")) return true;
  if (!p.int32(c.reason, "reason id")) return false;
  // Negative ids are refused because -1 in the command means that no reason was given. This also
  // catches 0xFFFFFFFF, which has wrapped to -1 by now.
  if (c.reason < 0) return p.fail("a reason id is 0 or more");
  return true;
}

// tab open ID NAME | tab state ID connected|disconnected | tab close ID |
// tab view ID. Tab 1 is the world itself: only "view" names it.
bool parseTab(lineParser& p, command& c) {
  std::string action;
  if (!p.word(action, "tab action")) return false;
  if (action == "open") {
    c.tab = tabAction::open;
  } else if (action == "state") {
    c.tab = tabAction::state;
  } else if (action == "close") {
    c.tab = tabAction::close;
  } else if (action == "view") {
    c.tab = tabAction::view;
  } else {
    return p.fail("unknown tab action '" + action + "'");
  }
  if (!p.int32(c.id, "tab id")) return false;
  // Opening, closing or changing the state of tab 1 is therefore refused: tab close 1 fails with a
  // range of 2 to 1000. The upper bound matches the one for "on TAB" in parseScenario.
  const int32_t lowest = c.tab == tabAction::view ? 1 : 2;
  if (c.id < lowest || c.id > 1000) {
    return p.fail("tab id " + std::to_string(c.id) + " is outside " + std::to_string(lowest) +
                  " to 1000");
  }
  if (c.tab == tabAction::open && !p.word(c.name, "server name")) return false;
  if (c.tab == tabAction::state) {
    if (!parseState(p, c)) return false;
    // parseState also accepts notrunning, which describes the whole client and not one tab.
    if (c.state == clientState::notRunning) return p.fail("a tab is connected or disconnected");
  }
  return p.end();
}

bool oneOf(const std::string& word, std::initializer_list<const char*> allowed) {
  for (const char* one : allowed) {
    if (word == one) return true;
  }
  return false;
}

// The ClientQuery face's switches: cq split N|crlf|utf8|off, cq drop,
// cq stall N|off, cq key KEY, cq refuse on|off, cq greeting old|new,
// cq interleave on|off, cq listener clientquery|http|silent, cq names
// utf8|raw, cq enter mixed|apart.
bool parseQuery(lineParser& p, command& c) {
  if (!p.word(c.name, "ClientQuery setting")) return false;
  // A reference into the command, so c.name must stay unchanged until the error message below has
  // been built.
  const std::string& what = c.name;
  if (what == "drop") return p.end();
  if (what == "refuse" || what == "interleave") return p.onOff(c.on) && p.end();
  if (!oneOf(what, {"split", "stall", "key", "greeting", "listener", "names", "enter"})) {
    return p.fail("unknown ClientQuery setting '" + what + "'");
  }
  if (!p.word(c.text, "value")) return false;
  bool good = true;
  if (what == "split" || what == "stall") {
    int64_t bytes = 0;
    if (oneOf(c.text, {"off"}) || (what == "split" && oneOf(c.text, {"crlf", "utf8"}))) {
      good = true;
    } else if (parseNumber(c.text, what == "split" ? 1 : 0, 1 << 20, bytes)) {
      c.count = static_cast<int32_t>(bytes);
      // An empty text tells the reader of the command that the value is the number in count: split
      // 5 gives count 5 and no text, split crlf gives the text and count 0.
      c.text.clear();
    } else {
      good = false;
    }
  } else if (what == "key") {
    good = !c.text.empty();
  } else if (what == "greeting") {
    good = oneOf(c.text, {"old", "new"});
  } else if (what == "names") {
    good = oneOf(c.text, {"utf8", "raw"});
  } else if (what == "enter") {
    good = oneOf(c.text, {"mixed", "apart"});
  } else {
    good = oneOf(c.text, {"clientquery", "http", "silent"});
  }
  if (!good) return p.fail("bad value '" + c.text + "' for cq " + what);
  return p.end();
}

// Picks the command by its first word. Each branch sets the kind and then reads the arguments in
// their fixed order up to the end of the line, either here or in the helper it calls.
bool parseCommand(lineParser& p, command& c) {
  std::string verb;
  if (!p.word(verb, "command")) return false;
  if (verb == "state") {
    c.kind = commandKind::state;
    return parseState(p, c) && p.end();
  }
  if (verb == "server") {
    c.kind = commandKind::server;
    return p.word(c.name, "server name") && p.end();
  }
  if (verb == "channel") {
    c.kind = commandKind::channel;
    if (!p.int32(c.id, "channel id") || !p.word(c.name, "channel name")) return false;
    // Without the parent keyword parentId keeps its default of 0.
    if (p.optionalKeyword("parent") && !p.int32(c.parentId, "parent id")) return false;
    return p.end();
  }
  if (verb == "user") {
    c.kind = commandKind::user;
    return p.int32(c.id, "player id") && p.word(c.name, "nickname") && p.keyword("channel") &&
           p.int32(c.channelId, "channel id") && p.end();
  }
  if (verb == "join") {
    c.kind = commandKind::join;
    return p.int32(c.id, "player id") && p.word(c.name, "nickname") && p.keyword("channel") &&
           p.int32(c.channelId, "channel id") && parseJoinOptions(p, c);
  }
  if (verb == "leave") {
    c.kind = commandKind::leave;
    if (!p.player(c)) return false;
    // The word late must come before the reason: leave 5 late reason 2 parses, but with the two
    // swapped end() reports an unexpected 'late'.
    c.late = p.optionalKeyword("late");
    return parseReason(p, c) && p.end();
  }
  if (verb == "move") {
    c.kind = commandKind::move;
    return p.player(c) && p.keyword("channel") && p.int32(c.channelId, "channel id") &&
           parseReason(p, c) && p.end();
  }
  if (verb == "crowd") {
    c.kind = commandKind::crowd;
    if (!p.int32(c.id, "first player id") || !p.int32(c.count, "count")) return false;
    if (c.count < 1 || c.count > 200000) return p.fail("a crowd is 1 to 200000 players");
    // The last id is id + count - 1, summed in 64 bits because it could overflow int32. A crowd of
    // 1 from id 2147483647 is accepted, a crowd of 2 is not.
    if (static_cast<int64_t>(c.id) + c.count - 1 > std::numeric_limits<int32_t>::max()) {
      return p.fail("the crowd's ids pass the largest id");
    }
    return p.keyword("channel") && p.int32(c.channelId, "channel id") && p.end();
  }
  if (verb == "tab") {
    c.kind = commandKind::tab;
    return parseTab(p, c);
  }
  if (verb == "drop") {
    c.kind = commandKind::drop;
    return p.end();
  }
  if (verb == "cq") {
    c.kind = commandKind::query;
    return parseQuery(p, c);
  }
  if (verb == "rename") {
    c.kind = commandKind::rename;
    return p.player(c) && p.word(c.name, "nickname") && p.end();
  }
  if (verb == "speak") {
    c.kind = commandKind::speak;
    return p.player(c) && p.onOff(c.on) && p.end();
  }
  if (verb == "flags") {
    c.kind = commandKind::flags;
    return p.player(c) && p.int32(c.flags, "flags") && p.end();
  }
  if (verb == "privileges") {
    c.kind = commandKind::privileges;
    return p.player(c) && p.int32(c.channelPrivileges, "channel privileges") &&
           p.int32(c.serverPrivileges, "server privileges") && p.end();
  }
  if (verb == "fail") {
    c.kind = commandKind::fail;
    // Set before the options are read so that a text option can replace it. With no options the
    // command keeps its defaults of one failure with result -5.
    c.text = "ERROR -5 injected fault";
    return p.entry(c.name) && parseFailOptions(p, c);
  }
  if (verb == "count") {
    c.kind = commandKind::count;
    return p.entry(c.name) && p.int32(c.count, "count") && p.end();
  }
  if (verb == "unterminated") {
    c.kind = commandKind::unterminated;
    return p.onOff(c.on) && p.end();
  }
  if (verb == "random") {
    c.kind = commandKind::random;
    int32_t seed = 0;
    if (!p.int32(seed, "seed")) return false;
    // Undoes the wrap made by int32(), so a seed of 4294967295 arrives unchanged.
    c.seed = static_cast<uint32_t>(seed);
    return p.end();
  }
  return p.fail("unknown command '" + verb + "'");
}

// What a tab's own world can be changed by.
bool isWorldChange(commandKind kind) {
  switch (kind) {
    case commandKind::server:
    case commandKind::channel:
    case commandKind::user:
    case commandKind::join:
    case commandKind::leave:
    case commandKind::move:
    case commandKind::rename:
    case commandKind::speak:
    case commandKind::flags:
    case commandKind::crowd:
      return true;
    // The remaining kinds are refused after "on TAB", among them state, which a tab gets through
    // its own tab command, and the faults. A new kind lands here until it is listed above.
    default:
      return false;
  }
}

// Returns false in every case, so that callers can fill the error and leave in one statement.
bool lineError(int lineNumber, const std::string& why, std::string& error) {
  error = "line " + std::to_string(lineNumber) + ": " + why;
  return false;
}

}  // namespace

bool isEntryPointName(const std::string& name) {
  for (const char* entry : platform::kRemoteEntryPoints) {
    if (name == entry) return true;
  }
  return false;
}

bool parseScenario(const std::string& text, scenario& out, std::string& error) {
  scenario parsed;
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  // Stays true from the first timed line on. Later lines without a time join the timeline at the
  // current poll, so setup commands have to come before it.
  bool timed = false;
  int64_t poll = 0;
  int repeatLine = 0;
  while (std::getline(lines, line)) {
    ++lineNumber;
    std::vector<std::string> words;
    std::string why;
    if (!tokenize(line, words, why)) return lineError(lineNumber, why, error);
    if (words.empty()) continue;

    std::size_t first = 0;
    int64_t value = 0;
    const int64_t kLastPoll = int64_t{1} << 32;
    if (words[0] == "repeat") {
      if (words.size() != 2 || !parseNumber(words[1], 1, kLastPoll, value)) {
        return lineError(lineNumber, "expected 'repeat POLLS' with POLLS at least 1", error);
      }
      // Does not touch the current poll and may stand anywhere in the file; when it is written
      // twice the last one counts.
      parsed.repeatEvery = value;
      repeatLine = lineNumber;
      continue;
    }
    if (words[0] == "at") {
      if (words.size() < 2 || !parseNumber(words[1], 1, kLastPoll, value)) {
        return lineError(lineNumber, "expected 'at POLL' with POLL at least 1", error);
      }
      poll = value;
      timed = true;
      // Skips the time only. A line that holds nothing but a time fails in parseCommand with
      // "missing command".
      first = 2;
    } else if (words[0].size() > 1 && words[0][0] == '+') {
      // Relative times add to the last poll named: at 5 followed by +3 gives 8, and +0 stays at 5.
      // Polls count from 1, so +0 as the first time is refused, while +3 there means poll 3.
      if (!parseNumber(words[0].substr(1), 0, kLastPoll, value) || poll + value < 1) {
        return lineError(lineNumber, "bad relative time '" + words[0] + "'", error);
      }
      poll += value;
      timed = true;
      first = 1;
    }

    command c;
    // "on TAB COMMAND": a change of another server tab's world.
    if (first < words.size() && words[first] == "on") {
      if (first + 1 >= words.size() || !parseNumber(words[first + 1], 2, 1000, value)) {
        return lineError(lineNumber, "expected 'on TAB' with TAB 2 to 1000", error);
      }
      c.onTab = static_cast<int32_t>(value);
      first += 2;
    }
    // first is never past the end here, because each prefix was checked to have its argument
    // before first moved over it.
    lineParser parser(
        std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(first), words.end()));
    if (!parseCommand(parser, c)) return lineError(lineNumber, parser.why(), error);
    if (c.onTab != 1 && !isWorldChange(c.kind)) {
      return lineError(lineNumber, "'on TAB' takes a change of the server's world", error);
    }
    if (timed) {
      parsed.timeline.push_back(scenarioStep{poll, c});
    } else {
      parsed.setup.push_back(c);
    }
  }
  // Done after the loop because the repeat line may come before or after the steps it limits. With
  // repeat 20 a step at poll 20 is accepted and one at 25 is refused, reported under the number of
  // the repeat line.
  if (parsed.repeatEvery > 0) {
    for (const scenarioStep& step : parsed.timeline) {
      if (step.poll > parsed.repeatEvery) {
        return lineError(repeatLine,
                         "a step at poll " + std::to_string(step.poll) +
                             " never runs when the timeline repeats every " +
                             std::to_string(parsed.repeatEvery) + " polls",
                         error);
      }
    }
  }
  out = std::move(parsed);
  return true;
}

bool readScenarioFile(const std::string& path, std::string& text, std::string& error) {
  // Opened as binary so that the bytes arrive as they are in the file; the tokenizer deals with
  // carriage returns.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot be read";
    return false;
  }
  std::ostringstream bytes;
  // An empty file puts the string stream into a failed state, but str() still returns an empty
  // text, so it counts as read and parses to an empty scenario.
  bytes << file.rdbuf();
  text = bytes.str();
  return true;
}

}  // namespace Murmurel::sim
