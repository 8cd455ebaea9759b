// The command-line tokenizer on arbitrary words (the input cut at each NUL;
// the first word is the program's name). A first byte 'X' makes the text
// after the first "\x01" Init's extra text. Every word must be read to the
// end in a bounded number of steps, each value within the name buffer.
#include "FrameworkBase/fwkGetOpt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

const char* kLongOptions[] = {"width:", "height:", "situation:", "fullscreen", "ingame", "editor", "novit", ""};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string extra;
  if (!input.empty() && input[0] == 'X') {
    size_t cut = input.find('\x01');
    if (cut != std::string::npos) {
      extra = input.substr(cut + 1);
      input.resize(cut);
    }
  }
  std::vector<std::string> words;
  size_t from = 0;
  for (;;) {
    size_t nul = input.find('\0', from);
    words.push_back(input.substr(from, nul == std::string::npos ? std::string::npos : nul - from));
    if (nul == std::string::npos) break;
    from = nul + 1;
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  fwkGetOpt opt;
  const char* extraText = !extra.empty() ? extra.c_str() : nullptr;
  opt.Init(static_cast<i32>(words.size()), argv.data(), extraText, "ab:c", kLongOptions);
  const size_t bound = 4 * (size + words.size()) + 64;
  i8 code = 0;
  const char* value = nullptr;
  i32 result = opt.Next(&code, &value, 0);
  for (size_t steps = 0; result != fwkGetOpt::RESULT_END; ++steps) {
    if (steps > bound) std::abort();  // the tokenizer does not come to an end
    if (value && std::strlen(value) >= fwkGetOpt::NAME_BUFFER_SIZE) std::abort();
    result = opt.Next(&code, &value, 1);
  }
  return 0;
}
