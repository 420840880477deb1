/*
 * Checks how a key expression such as NAME+CITY is parsed into a descriptor and how that
 * descriptor then builds the key text of a record. The parser asks a callback for each field name
 * and reports unknown ones to a second callback, while the evaluator fetches stored bytes by field
 * number. The fixture supplies these callbacks from one small in-memory table, so no file is
 * opened. A field number of 0 marks both an unused place and a term without a field, and
 * evaluation ends at the first one.
 */
#include "engine/key_expr.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/engine_state.h"

namespace velmora {
namespace {

// The info holds the field's number, type, length and decimals; bytes must be exactly as long as
// the length says, because values are joined without further padding.
struct Field {
  std::string name;
  KeyFieldInfo info;
  std::string bytes;
};

// A small table: its fields in order and the stored bytes of one record.
class KeyExprTest : public ::testing::Test {
 protected:
  // The number in each info is the field's place counted from 1, and Value relies on it for its
  // index. The lower-case "name" is there to show that it is never found.
  std::vector<Field> fields_ = {
      {"NAME", {1, 'C', 10, 0}, "Miller    "}, {"CITY", {2, 'C', 8, 0}, "Bonn    "},
      {"CODE", {3, 'C', 4, 0}, "AB12"},        {"AMOUNT", {4, 'N', 10, 2}, "    123.45"},
      {"BIRTH", {5, 'D', 8, 0}, "19991231"},   {"FLAG", {6, 'L', 1, 0}, "T"},
      {"name", {7, 'C', 3, 0}, "low"},
  };
  // Code and operation of each reported error, collected over the whole test unless it is cleared.
  std::vector<std::pair<int32_t, int32_t>> errors_;

  TKeyDesc Parse(std::string_view expression) {
    TKeyDesc key;
    key.KeyType = 'X';  // parsing must clear what was there
    key.Fields.fill(9);
    // The lookup compares names exactly, so "name" finds NAME only because the parser converts the
    // expression to upper case first.
    ParseKeyExpr(
        expression,
        [this](std::string_view name) -> std::optional<KeyFieldInfo> {
          for (const Field& f : fields_) {
            if (f.name == name) return f.info;
          }
          return std::nullopt;
        },
        [this](int32_t code, int32_t op) { errors_.emplace_back(code, op); }, key);
    return key;
  }

  std::string Value(const TKeyDesc& key) {
    return EvaluateKeyExpr(key, [this](int16_t number) -> std::string_view {
      // A number outside the table yields an empty value, which adds nothing to the key.
      if (number < 1 || number > static_cast<int16_t>(fields_.size())) return {};
      return fields_[static_cast<size_t>(number - 1)].bytes;
    });
  }
};

TEST_F(KeyExprTest, Descriptors) {
  // The first term sets the type, and a lone numeric or logical field keeps its own. A key that
  // starts with a character term or a function is of type C and adds up the field lengths:
  // CODE+AMOUNT is 4 + 10 = 14.
  struct Case {
    const char* expression;
    char type;
    int decimals;
    int length;
    std::vector<int16_t> fields;
    std::string value;
  } cases[] = {
      {"", 'C', 0, 0, {}, ""},
      {"   ", 'C', 0, 0, {}, ""},
      {"name + city", 'C', 0, 18, {1, 2}, "Miller    Bonn    "},
      {"NAME+CITY", 'C', 0, 18, {1, 2}, "Miller    Bonn    "},
      {"  Name  ", 'C', 0, 10, {1}, "Miller    "},
      {"AMOUNT", 'N', 2, 10, {4}, "    123.45"},
      {"AMOUNT+NAME+NOSUCH", 'N', 2, 10, {4}, "    123.45"},  // later terms are not read
      {"FLAG", 'L', 0, 1, {6}, "T"},
      {"CODE+AMOUNT", 'C', 0, 14, {3, 4}, "AB12    123.45"},
      {"DTOS(BIRTH)", 'C', 0, 8, {5}, "19991231"},
      {"dtoc(birth)", 'C', 0, 8, {5}, "19991231"},
      {"STR(AMOUNT)", 'C', 0, 10, {4}, "    123.45"},
      {"STR(AMOUNT", 'C', 0, 10, {4}, "    123.45"},
      {"STR(AMOUNT)+CODE", 'C', 0, 14, {4, 3}, "    123.45AB12"},
      {"NAME+", 'C', 0, 10, {1}, "Miller    "},
      {"NAME+  ", 'C', 0, 10, {1}, "Miller    "},
      // An empty term keeps its place: CITY counts in the length but not in the value.
      {"NAME++CITY", 'C', 0, 18, {1, 0, 2}, "Miller    "},
      {"NAME+ +CITY", 'C', 0, 18, {1, 0, 2}, "Miller    "},
      {"+NAME", 'C', 0, 10, {0, 1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    TKeyDesc key = Parse(c.expression);
    EXPECT_EQ(key.KeyType, c.type);
    EXPECT_EQ(key.Decimals, c.decimals);
    EXPECT_EQ(key.KeyLength, c.length);
    std::vector<int16_t> expected = c.fields;
    // Fills up with zeros to compare the whole array, which proves that the 9s put in by Parse are
    // gone.
    expected.resize(key.Fields.size(), 0);
    EXPECT_EQ(std::vector<int16_t>(key.Fields.begin(), key.Fields.end()), expected);
    EXPECT_EQ(Value(key), c.value);
    EXPECT_TRUE(errors_.empty());
  }
}

TEST_F(KeyExprTest, UnknownFieldsGoToTheErrorSink) {
  // Parsing goes on after an unknown name, whose place stays 0: A+B reports two errors, and
  // NAME+NOSUCH+CITY still finds CITY. Inside the brackets the text is taken as it stands, so a
  // blank or further arguments make the name unknown.
  struct Case {
    const char* expression;
    size_t errors;
    std::vector<int16_t> fields;
  } cases[] = {
      {"STR(AMOUNT,10,2)", 1, {}},
      {"NOSUCH", 1, {}},
      {"NAME+NOSUCH+CITY", 1, {1, 0, 2}},
      {"NA ME", 1, {}},
      {"STR( AMOUNT)", 1, {}},
      {"UPPER(NAME)", 1, {}},
      {"A+B", 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // The cases share the fixture, so errors of the previous one would be counted again.
    errors_.clear();
    TKeyDesc key = Parse(c.expression);
    ASSERT_EQ(errors_.size(), c.errors);
    for (auto [code, op] : errors_) {
      EXPECT_EQ(code, ecUnknownKeyField);
      EXPECT_EQ(op, kParseKeyOp);
    }
    std::vector<int16_t> expected = c.fields;
    expected.resize(key.Fields.size(), 0);
    EXPECT_EQ(std::vector<int16_t>(key.Fields.begin(), key.Fields.end()), expected);
  }
  // The stored name is compared exactly: a lower-case stored name is never found.
  errors_.clear();
  // Field 1 is NAME; the field stored as "name" would have been 7.
  EXPECT_EQ(Parse("name").Fields[0], 1);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(KeyExprTest, AtMostThirtyTwoTermsAndTwoHundredFiftyFiveCharacters) {
  // Forty terms, of which the parser keeps 32. The expression has only 199 characters, so its own
  // length is not what limits it.
  std::string expression = "NAME";
  for (int i = 1; i < 40; ++i) expression += "+NAME";
  TKeyDesc key = Parse(expression);
  // 32 terms of 10 characters; all forty would make 400.
  EXPECT_EQ(key.KeyLength, 320);
  for (int i = 0; i < kMaxKeyTerms; ++i) EXPECT_EQ(key.Fields[static_cast<size_t>(i)], 1) << i;
  // The array has a place beyond the last term, and it stays 0 to end the list.
  EXPECT_EQ(key.Fields[kMaxKeyTerms], 0);
  std::string value = Value(key);
  // The value is cut at 255 although KeyLength says 320: 25 full names make 250 characters, and
  // five more come from the next, "Mille".
  ASSERT_EQ(value.size(), 255u);
  EXPECT_EQ(value.substr(250), "Mille");
}

TEST_F(KeyExprTest, EvaluationSkipsNumbersOutsideTheTable) {
  TKeyDesc key;
  // The zeros behind the three numbers set below end the evaluation.
  key.Fields = {};
  key.Fields[0] = 99;
  key.Fields[1] = -3;
  key.Fields[2] = 3;
  // Unlike 0, the numbers 99 and -3 do not end the key: they add nothing, and field 3 still
  // follows.
  EXPECT_EQ(Value(key), "AB12");
  EXPECT_EQ(Value(TKeyDesc{}), "");
}

}  // namespace
}  // namespace velmora
