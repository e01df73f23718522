// Our JSON reader and writer for Remote Apps: the reader's verdicts and
// values on tricky inputs, each also asked of the JSON library (whose
// verdicts the product had before), and the two outgoing messages byte for
// byte as the library writes them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "teamspeak/clients/ts5/json_values.h"
#include "teamspeak/clients/ts5/json_writer.h"
#include "teamspeak/clients/ts5/remote_apps_messages.h"

namespace Murmurel::test {

namespace {

using library = nlohmann::json;

// The value with each number's kind: u (unsigned), i (signed), n (other).
std::string describe(const json& value) {
  // Writes a value as text with the kind of each number in front, so that 7 read as unsigned (u7)
  // differs from -7 read as signed (i-7). Arrays and objects recurse; literals and strings go
  // through dumpJson.
  switch (value.type()) {
    case json::kind::unsignedInteger:
      return "u" + std::to_string(value.asUnsigned());
    case json::kind::integer:
      return "i" + std::to_string(value.asInt());
    case json::kind::otherNumber:
      // The number's own text, not a converted value: 1E+5 stays "n1E+5" and 1e-400 is not
      // flattened to 0.
      return "n" + value.asString();
    case json::kind::array: {
      std::string out = "[";
      // A size above 1 means that something already follows the opening bracket, so a comma is
      // due. Objects below do the same.
      for (const json& item : value) out += (out.size() > 1 ? "," : "") + describe(item);
      return out + "]";
    }
    case json::kind::object: {
      std::string out = "{";
      for (const jsonMember& member : value.members()) {
        out += (out.size() > 1 ? "," : "") + dumpJson(json::text(member.key)) + ":" + describe(member.value);
      }
      return out + "}";
    }
    default:
      return dumpJson(value);
  }
}

// Counts nested containers: 0 for a plain value, 1 for {} and 2 for {"a":[]}. It recurses once per
// level, so keep it to texts of modest depth.
int depthOf(const library& value) {
  if (!value.is_structured()) return 0;
  int deepest = 0;
  for (const library& item : value) deepest = std::max(deepest, depthOf(item));
  return deepest + 1;
}

// An object holding depth - 1 nested arrays: nested(3) is {"a":[[]]}. The object is itself a
// level, so depth must be at least 1; with 0 the repeat count would be negative.
std::string nested(int depth) {
  return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

// Stands for a refusal in the expected column. It cannot be mistaken for a value, as describe()
// puts strings in quotes and begins no other value with this word.
const char kRefused[] = "refused";

struct readCase {
  const char* name;
  // A std::string and not a char pointer, since one case carries a raw NUL that would otherwise
  // end the text.
  std::string text;
  std::string value;  // as describe() tells it, or kRefused
};

TEST(RemoteAppsJsonReader, VerdictsAndValuesAsTheLibraryGives) {
  using namespace std::string_literals;
  // Each case is checked twice, by value against our reader and by verdict against the library, so
  // a new one must hold for both. Without a minus, integers up to 18446744073709551615 are u; with
  // one, down to -9223372036854775808, they are i, so -0 gives i0. Larger integers and anything
  // with a point or exponent are n. A number that would round to an infinite double is refused,
  // while one too small for a double is kept.
  const readCase cases[] = {
      {"whitespace of all four kinds", " \t\r\n{ \"a\" : 1 ,\"b\"\n:[ ] }\r\n", R"({"a":u1,"b":[]})"},
      {"other whitespace", "{\f\"a\":1}", kRefused},
      {"a byte-order mark first", "\xEF\xBB\xBF{}", "{}"},
      {"a broken byte-order mark", "\xEF\xBB{}", kRefused},
      {"a byte-order mark after space", " \xEF\xBB\xBF{}", kRefused},
      {"trailing garbage", "{}x", kRefused},
      {"two values", "{} {}", kRefused},
      {"a trailing comma in an object", R"({"a":1,})", kRefused},
      {"a trailing comma in an array", R"({"a":[1,]})", kRefused},
      {"a key without quotes", "{a:1}", kRefused},
      {"single quotes", "{'a':1}", kRefused},
      {"a comment", "{/**/}", kRefused},
      {"no colon", R"({"a" 1})", kRefused},
      {"not closed", R"({"a":1)", kRefused},
      {"an unterminated string", R"({"a":"b)", kRefused},
      {"not an object", "[1]", kRefused},
      {"a bare string", R"("a")", kRefused},
      {"nothing", "", kRefused},
      {"only space", "  ", kRefused},
      {"literals", R"({"t":true,"f":false,"n":null})", R"({"f":false,"n":null,"t":true})"},
      {"a short literal", R"({"t":tru})", kRefused},
      {"a long literal", R"({"n":nulll})", kRefused},
      {"a capital literal", R"({"t":True})", kRefused},
      {"named escapes", R"({"a":"\"\\\/\b\f\n\r\t"})", R"({"a":"\"\\/\b\f\n\r\t"})"},
      {"\\u escapes", R"({"a":"\u0041\u00e9\u20AC"})", "{\"a\":\"A\xC3\xA9\xE2\x82\xAC\"}"},
      {"an escaped NUL", R"({"a":"x\u0000y"})", R"({"a":"x\u0000y"})"},
      {"an unknown escape", R"({"a":"\x"})", kRefused},
      {"a short \\u", R"({"a":"\u00e"})", kRefused},
      {"a \\u that is not hex", R"({"a":"\u00eg"})", kRefused},
      {"a surrogate pair", R"({"a":"\ud83d\ude00"})", "{\"a\":\"\xF0\x9F\x98\x80\"}"},
      {"a lone first half", R"({"a":"\ud83d"})", kRefused},
      {"a first half and a letter", R"({"a":"\ud83dx"})", kRefused},
      {"a first half and a non-surrogate", R"({"a":"\ud83d\u0041"})", kRefused},
      {"two first halves", R"({"a":"\ud83d\ud83d"})", kRefused},
      {"a lone second half", R"({"a":"\ude00"})", kRefused},
      {"a raw control character", "{\"a\":\"\x01\"}", kRefused},
      {"a raw tab", "{\"a\":\"\t\"}", kRefused},
      {"a raw NUL", "{\"a\":\"\0\"}"s, kRefused},
      {"a raw DEL", "{\"a\":\"\x7F\"}", "{\"a\":\"\x7F\"}"},
      {"UTF-8 of each length", "{\"a\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"}",
       "{\"a\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"}"},
      {"a lone continuation byte", "{\"a\":\"\x80\"}", kRefused},
      {"an overlong two-byte form", "{\"a\":\"\xC0\xAF\"}", kRefused},
      {"an overlong three-byte form", "{\"a\":\"\xE0\x80\xAF\"}", kRefused},
      {"an encoded surrogate", "{\"a\":\"\xED\xA0\x80\"}", kRefused},
      {"past U+10FFFF", "{\"a\":\"\xF4\x90\x80\x80\"}", kRefused},
      {"a byte never in UTF-8", "{\"a\":\"\xF5\x80\x80\x80\"}", kRefused},
      {"a cut sequence", "{\"a\":\"\xE2\x82\"}", kRefused},
      {"invalid UTF-8 in a key", "{\"\xFF\":1}", kRefused},
      {"invalid UTF-8 outside strings", "{\"a\":1}\xFF", kRefused},
      {"nesting at the limit", nested(kMaxJsonDepth), "{\"a\":" + std::string(kMaxJsonDepth - 1, '[') + std::string(kMaxJsonDepth - 1, ']') + "}"},
      {"nesting past the limit", nested(kMaxJsonDepth + 1), kRefused},
      {"duplicate keys: the last wins", R"({"a":1,"b":2,"a":{"c":3}})", R"({"a":{"c":u3},"b":u2})"},
      {"keys sorted by their bytes", "{\"b\":1,\"\xC3\xA9\":2,\"B\":3,\"\":4,\"a\\u0000\":5,\"a\":6}",
       "{\"\":u4,\"B\":u3,\"a\":u6,\"a\\u0000\":u5,\"b\":u1,\"\xC3\xA9\":u2}"},
      {"small integers", R"({"a":[0,-0,7,-7]})", R"({"a":[u0,i0,u7,i-7]})"},
      {"the int64 edges", R"({"a":[9223372036854775807,-9223372036854775808,-9223372036854775809]})",
       R"({"a":[u9223372036854775807,i-9223372036854775808,n-9223372036854775809]})"},
      {"the uint64 edges", R"({"a":[18446744073709551615,18446744073709551616]})",
       R"({"a":[u18446744073709551615,n18446744073709551616]})"},
      {"fractions and exponents", R"({"a":[1.5,-0.0,1e5,1E+5,2e-3,0e0]})", R"({"a":[n1.5,n-0.0,n1e5,n1E+5,n2e-3,n0e0]})"},
      {"the largest double", R"({"a":1.7976931348623157e308})", R"({"a":n1.7976931348623157e308})"},
      {"just below rounding to infinity", R"({"a":1.7976931348623158e308})", R"({"a":n1.7976931348623158e308})"},
      {"rounding to infinity", R"({"a":1.797693134862315808e308})", kRefused},
      {"past a double", R"({"a":1e309})", kRefused},
      {"a negative past a double", R"({"a":-1e400})", kRefused},
      {"an integer past a double", "{\"a\":1" + std::string(309, '0') + "}", kRefused},
      {"a huge exponent of zero", R"({"a":0e99999999999999999999})", R"({"a":n0e99999999999999999999})"},
      {"too small for a double", R"({"a":1e-400})", R"({"a":n1e-400})"},
      {"a leading zero", R"({"a":01})", kRefused},
      {"a plus", R"({"a":+1})", kRefused},
      {"a bare minus", R"({"a":-})", kRefused},
      {"a point without digits", R"({"a":1.})", kRefused},
      {"a point first", R"({"a":.5})", kRefused},
      {"an exponent without digits", R"({"a":1e+})", kRefused},
      {"hex", R"({"a":0x1})", kRefused},
  };
  for (const readCase& c : cases) {
    const json ours = parseMessage(c.text);
    // The refusal is asked about first, so describe() only ever sees a value that was accepted.
    // The comparison is by content, because c.value is a std::string.
    EXPECT_EQ(ours.is_discarded() ? std::string(kRefused) : describe(ours), c.value) << c.name;
    // The expectation is the library's verdict too.
    const library theirs = library::parse(c.text, nullptr, false);
    // The library alone is more generous: it takes "[1]" and it takes nesting one past
    // kMaxJsonDepth. The object and depth conditions add our two limits before the verdicts are
    // compared.
    const bool taken = !theirs.is_discarded() && theirs.is_object() && depthOf(theirs) <= kMaxJsonDepth;
    // Only acceptance is compared here; the values the library read are not looked at.
    EXPECT_EQ(taken, c.value != kRefused) << c.name << " (the library)";
  }
  // The one difference kept: the library takes a NUL byte outside strings
  // for the end of the text and ignores the rest; ours refuses such a
  // message, as the auth answer's reader always did.
  const std::string afterNul = "{\"a\":1}\0{\"b\""s;
  // The s suffix keeps all twelve bytes: the seven of {"a":1}, the NUL and the four of the
  // unfinished {"b" behind it. Without it the text would stop at the NUL and both readers would
  // accept it.
  EXPECT_TRUE(parseMessage(afterNul).is_discarded());
  EXPECT_TRUE(library::parse(afterNul, nullptr, false).is_object());
}

// No clock is read; a reader that recursed once per bracket would show itself by running out of
// stack on a million of them.
TEST(RemoteAppsJsonReader, NestingFarPastTheLimitIsRefusedQuickly) {
  // Nothing of it is built: a deep text neither recurses nor tears down deep.
  EXPECT_TRUE(parseMessage(std::string(1000000, '[')).is_discarded());
  EXPECT_TRUE(parseMessage("{\"a\":" + std::string(1000000, '{')).is_discarded());
}

TEST(RemoteAppsJsonWriter, MessagesAreTheLibrarysBytes) {
  using namespace std::string_literals;
  // Keys that need escaping, valid UTF-8 of two, three and four bytes, and broken UTF-8: lone,
  // cut, overlong, surrogate and out-of-range sequences. "\xE2\x82z" checks that the letter after
  // a cut sequence survives.
  const std::string keys[] = {
      "", "abc", "quote\" back\\slash /", "\b\f\n\r\t", "\x01\x1F\x7F"s, "nul\0in"s,
      "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xFF", "\xC3", "a\xE2\x82", "\xE2\x82z", "\xE0\x80\x80",
      "\xED\xA0\x80", "\xF0\x9F\x98", "\xC0\xAF", "\xF4\x90\x80\x80", "\x80\x80", "\xF8\x88\x80\x80\x80",
  };
  for (const std::string& key : keys) {
    // The library keeps object keys sorted, whatever the order here, so the writer must put
    // "payload" before "type", and inside the payload content, description, identifier, name,
    // version.
    const library auth = {{"type", "auth"},
                          {"payload",
                           {{"identifier", kRemoteAppsIdentifier},
                            {"version", "1.09"},
                            {"name", kRemoteAppsName},
                            {"description", kRemoteAppsDescription},
                            {"content", {{"apiKey", key}}}}}};
    // -1 means no line breaks or indentation, and false leaves valid UTF-8 unescaped. The replace
    // handler writes U+FFFD for broken bytes, where the default would throw, so our writer must
    // place the same number of replacements at the same spots.
    EXPECT_EQ(authMessage(key, "1.09"), auth.dump(-1, ' ', false, library::error_handler_t::replace))
        << testing::PrintToString(key);
  }
  // Both buttons, pressed and released, make four messages. The state must go out as a bare true
  // or false, and again "payload" comes before "type".
  for (const char* button : {kMicButtonName, kSpeakerButtonName}) {
    for (bool down : {true, false}) {
      const library press = {{"type", "buttonPress"}, {"payload", {{"button", button}, {"state", down}}}};
      EXPECT_EQ(buttonPressMessage(button, down), press.dump()) << button << down;
    }
  }
}

}  // namespace

}  // namespace Murmurel::test
