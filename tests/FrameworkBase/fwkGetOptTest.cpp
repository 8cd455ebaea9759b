#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "FrameworkBase/fwkGetOpt.h"

namespace {

const char* kLongOptions[] = {"width:", "height:", "situation:", "fullscreen", "ingame", "editor", "novit", ""};

struct Step {
  i32 result;
  int code;
  const char* value;  // null: no value expected
};

struct Got {
  i32 result;
  int code;
  std::optional<std::string> value;
};

std::vector<Got> Parse(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  fwkGetOpt opt;
  opt.Init(static_cast<i32>(argv.size()), argv.data(), nullptr, "", kLongOptions);
  std::vector<Got> steps;
  i8 code = 0;
  const char* value = nullptr;
  i32 result = opt.Next(&code, &value, 0);
  auto take = [&] { steps.push_back({result, code, value ? std::optional<std::string>(value) : std::nullopt}); };
  while (result != fwkGetOpt::RESULT_END && steps.size() < 32) {
    take();
    result = opt.Next(&code, &value, 1);
  }
  take();
  return steps;
}

void ExpectSteps(const std::vector<std::string>& words, const std::vector<Step>& expected) {
  auto got = Parse(words);
  ASSERT_EQ(got.size(), expected.size()) << "for " << ::testing::PrintToString(words);
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "step " << i << " of " << ::testing::PrintToString(words));
    EXPECT_EQ(got[i].result, expected[i].result);
    EXPECT_EQ(got[i].code, expected[i].code);
    if (expected[i].value) {
      ASSERT_TRUE(got[i].value.has_value());
      EXPECT_EQ(*got[i].value, expected[i].value);
    } else {
      EXPECT_FALSE(got[i].value.has_value());
    }
  }
}

}  // namespace

TEST(fwkGetOpt, CommandLines) {
  ExpectSteps({"wendrel"}, {{0, 0, "wendrel"}, {1, 0, nullptr}});
  ExpectSteps({"w", "-width", "1280"}, {{0, 0, "w"}, {0, -1, "1280"}, {1, 0, nullptr}});
  ExpectSteps({"w", "/height", "600", "-fullscreen"}, {{0, 0, "w"}, {0, -2, "600"}, {0, -4, nullptr}, {1, 0, nullptr}});
  // A missing value at the end gives the option's name without its colon.
  ExpectSteps({"w", "-width"}, {{0, 0, "w"}, {2, -1, "width"}, {1, 0, nullptr}});
  // The dash of the next option is not consumed by the pending one.
  ExpectSteps({"w", "-width", "-height", "600"}, {{0, 0, "w"}, {2, -1, "width"}, {0, -2, "600"}, {1, 0, nullptr}});
  ExpectSteps({"w", "-x", "-help", "-editor"},
              {{0, 0, "w"}, {3, 0, "x"}, {3, 0, "help"}, {0, -6, nullptr}, {1, 0, nullptr}});
  // A second dash becomes part of the name; the value is then a free word.
  ExpectSteps({"w", "--width", "800"}, {{0, 0, "w"}, {3, 0, "-width"}, {0, 0, "800"}, {1, 0, nullptr}});
  // A value in the same word makes an unknown name.
  ExpectSteps({"w", "-width:800"}, {{0, 0, "w"}, {3, 0, "width:800"}, {1, 0, nullptr}});
  // Quotes kept by the runtime are skipped and end the value.
  ExpectSteps({"w", "-situation", "\"\"My Level.zip\""}, {{0, 0, "w"}, {0, -3, "My Level.zip"}, {1, 0, nullptr}});
  ExpectSteps({"w", "-novit", "-ingame"}, {{0, 0, "w"}, {0, -7, nullptr}, {0, -5, nullptr}, {1, 0, nullptr}});
  // Names are matched exactly and with case.
  ExpectSteps({"w", "-Width", "5", "-fullscreenx"},
              {{0, 0, "w"}, {3, 0, "Width"}, {0, 0, "5"}, {3, 0, "fullscreenx"}, {1, 0, nullptr}});
}

TEST(fwkGetOpt, WordsLongerThanTheNameBufferAreRefused) {
  std::string longName = "-" + std::string(600, 'a');
  auto steps = Parse({"w", longName, "-editor"});
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[1].result, fwkGetOpt::RESULT_UNKNOWN);
  EXPECT_EQ(steps[1].value->size(), fwkGetOpt::NAME_BUFFER_SIZE - 1);
  EXPECT_EQ(steps[2].result, fwkGetOpt::RESULT_OPTION);
  EXPECT_EQ(steps[2].code, -6);

  std::string longValue(700, 'v');
  steps = Parse({"w", "-situation", longValue, "-fullscreen"});
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[1].result, fwkGetOpt::RESULT_MISSING_VALUE);
  EXPECT_EQ(steps[1].code, -3);
  EXPECT_EQ(steps[2].code, -4);
}

// Every input ends: each call consumes at least one character, so the
// results reach RESULT_END within a bound set by the input's length.
TEST(fwkGetOpt, HostileExtraTextsEnd) {
  std::string everyByte;
  for (int c = 1; c < 256; ++c) everyByte.push_back(static_cast<char>(c));
  const std::string texts[] = {
      "\x80",
      "\n",
      "\x01\x02\x03",
      "a\x7F b",
      "-\x80",
      "/\n-width",
      "-width \x80 5",
      "\"",
      "\"\"\"",
      "\"open",
      "- -",
      "---",
      "-situation",
      "-width\n800",
      "\xFF\xFE-editor\xFF",
      std::string(600, '\x90'),
      std::string(2000, 'x'),
      everyByte,
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    for (const bool withWords : {false, true}) {
      std::string program = "w", option = "-editor";
      char* argv[] = {program.data(), option.data()};
      fwkGetOpt opt;
      opt.Init(withWords ? 2 : 0, argv, text.c_str(), "ab:", kLongOptions);
      i8 code = 0;
      const char* value = nullptr;
      const size_t bound = text.size() + 8;
      size_t calls = 1;
      i32 result = opt.Next(&code, &value, 0);
      while (result != fwkGetOpt::RESULT_END && calls <= bound) {
        EXPECT_GE(result, fwkGetOpt::RESULT_OPTION);
        EXPECT_LE(result, fwkGetOpt::RESULT_UNKNOWN);
        result = opt.Next(&code, &value, 1);
        ++calls;
      }
      EXPECT_EQ(result, fwkGetOpt::RESULT_END) << "after " << calls << " calls";
    }
  }
}

// Characters that are neither name characters nor separators are skipped
// in an extra text; the words around them still come out.
TEST(fwkGetOpt, ExtraTextWordsAroundStrayCharacters) {
  fwkGetOpt opt;
  opt.Init(0, nullptr, "\x01-width\n800\x80 novit", "", kLongOptions);
  i8 code = 0;
  const char* value = nullptr;
  ASSERT_EQ(opt.Next(&code, &value, 0), fwkGetOpt::RESULT_OPTION);
  EXPECT_EQ(code, -1);
  EXPECT_STREQ(value, "800");
  ASSERT_EQ(opt.Next(&code, &value, 1), fwkGetOpt::RESULT_OPTION);
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(value, "novit");
  EXPECT_EQ(opt.Next(&code, &value, 1), fwkGetOpt::RESULT_END);
}

TEST(fwkGetOpt, RestartWithContinueZero) {
  std::string a = "w", b = "-editor";
  char* argv[] = {a.data(), b.data()};
  fwkGetOpt opt;
  opt.Init(2, argv, nullptr, "", kLongOptions);
  i8 code;
  const char* value;
  EXPECT_EQ(opt.Next(&code, &value, 0), 0);
  EXPECT_EQ(opt.Next(&code, &value, 1), 0);
  EXPECT_EQ(code, -6);
  EXPECT_EQ(opt.Next(&code, &value, 1), 1);
  EXPECT_EQ(opt.Next(&code, &value, 0), 0);
  EXPECT_STREQ(value, "w");
}
