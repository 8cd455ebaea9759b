#include "Graph3D/LowLevel/kgEngineInstruction.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "Core/krCharClass.h"
#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "Graph3D/LowLevel/kgEngineDx.h"

namespace {

// Reads the comma-separated numbers of one parameter word. A number is an
// optional '-' and decimal digits after blanks; after it the reader moves
// over exactly one separator character. A value that is not a number (or
// does not fit 32 bits) is not read: the reader moves past the next comma
// so that the values after it are still read.
class NumberReader {
 public:
  explicit NumberReader(const char* text) : m_p(text ? text : "") {}

  std::optional<i32> Read() {
    while (krIsBlank(*m_p)) ++m_p;
    const char* p = m_p;
    const bool negative = *p == '-';
    if (negative) ++p;
    if (*p < '0' || *p > '9') return Skip();
    i64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      value = value * 10 + (*p - '0');
      if (value > i64{0x80000000}) {
        m_p = p;
        return Skip();
      }
    }
    if (negative) value = -value;
    if (value > i64{0x7FFFFFFF}) {
      m_p = p;
      return Skip();
    }
    m_p = p;
    m_afterNumber = p;
    m_separator = *m_p;
    if (*m_p) ++m_p;
    return static_cast<i32>(value);
  }

  // The separator moved over after the last value (0 at the end of the word).
  char Separator() const { return m_separator; }
  // Where the digits of the last number read end.
  const char* AfterNumber() const { return m_afterNumber; }
  const char* Position() const { return m_p; }
  void SetPosition(const char* p) { m_p = p; }
  bool MissedAny() const { return m_bMissed; }

 private:
  std::nullopt_t Skip() {
    m_bMissed = true;
    const char* comma = std::strchr(m_p, ',');
    m_p = comma ? comma + 1 : m_p + std::strlen(m_p);
    m_separator = comma ? ',' : 0;
    return std::nullopt;
  }

  const char* m_p;
  const char* m_afterNumber = nullptr;
  char m_separator = 0;
  bool m_bMissed = false;
};

// The text between the next two double quotes from p; false when there are
// not two. *end is the position after the closing quote.
bool QuotedText(const char* p, krString& out, const char** end) {
  const char* open = p ? std::strchr(p, '"') : nullptr;
  const char* close = open ? std::strchr(open + 1, '"') : nullptr;
  if (!close) return false;
  out = krString();
  for (const char* c = open + 1; c < close; ++c) out.AppendChar(*c);
  *end = close + 1;
  return true;
}

// The engine the handlers configure; a line when there is none.
kgEngineDx* Engine(const krStringArray& words) {
  if (!g_pEngine) KR_LOG(krLOG_TRACE, "%s : no graphics engine, ignored", words[0].GetText());
  return g_pEngine;
}

void ReportUnread(const krStringArray& words, const NumberReader& reader) {
  if (reader.MissedAny()) {
    KR_LOG(krLOG_TRACE, "%s %s : a value is not a number, its setting is kept", words[0].GetText(), words[1].GetText());
  }
}

u32 ColorByte(i32 value) { return static_cast<u32>(std::clamp(value, 0, 255)); }

void BkColor(krStringArray& words) {
  kgEngineDx* engine = Engine(words);
  if (!engine) return;
  const u32 old = engine->GetBackgroundColor();
  NumberReader reader(words[1].GetText());
  const u32 red = ColorByte(reader.Read().value_or(static_cast<i32>((old >> 16) & 0xFF)));
  const u32 green = ColorByte(reader.Read().value_or(static_cast<i32>((old >> 8) & 0xFF)));
  const u32 blue = ColorByte(reader.Read().value_or(static_cast<i32>(old & 0xFF)));
  u32 alpha = 255;
  if (reader.Separator() == ',') alpha = ColorByte(reader.Read().value_or(static_cast<i32>(old >> 24)));
  ReportUnread(words, reader);
  engine->SetBackgroundColor(alpha << 24 | red << 16 | green << 8 | blue);
}

// The Boolean of the first value; nothing when it is not a number.
std::optional<bool> ReadFlag(const krStringArray& words) {
  NumberReader reader(words[1].GetText());
  const std::optional<i32> value = reader.Read();
  ReportUnread(words, reader);
  if (!value) return std::nullopt;
  return *value != 0;
}

void FrameRate(krStringArray& words) {
  kgEngineDx* engine = Engine(words);
  if (!engine) return;
  if (const std::optional<bool> flag = ReadFlag(words)) engine->SetFrameRateDisplay(*flag);
}

void Stats(krStringArray& words) {
  kgEngineDx* engine = Engine(words);
  if (!engine) return;
  if (const std::optional<bool> flag = ReadFlag(words)) engine->ShowStats(*flag);
}

void DebugDraw(krStringArray& words) {
  kgEngineDx* engine = Engine(words);
  if (!engine) return;
  if (const std::optional<bool> flag = ReadFlag(words)) engine->SetDebugDraw(*flag);
}

void WindowName(krStringArray& words) {
  if (!g_pEngineWindowName) {
    KR_LOG(krLOG_TRACE, "%s : no graphics engine, ignored", words[0].GetText());
    return;
  }
  *g_pEngineWindowName = words[1];
}

void Window(krStringArray& words) {
  kgEngineDx* engine = Engine(words);
  if (!engine) return;
  const kgDeviceSettings& s = engine->GetDeviceSettings();
  NumberReader reader(words[1].GetText());
  const i32 x = reader.Read().value_or(s.m_windowX);
  const i32 y = reader.Read().value_or(s.m_windowY);
  const i32 width = reader.Read().value_or(s.m_windowWidth);
  const i32 height = reader.Read().value_or(s.m_windowHeight);
  ReportUnread(words, reader);
  engine->SetWindowRect(x, y, width, height);
}

void FullScreenSize(krStringArray& words) {
  kgEngineDx* engine = Engine(words);
  if (!engine) return;
  const kgDeviceSettings& s = engine->GetDeviceSettings();
  NumberReader reader(words[1].GetText());
  const i32 width = reader.Read().value_or(s.m_fullScreenWidth);
  const i32 height = reader.Read().value_or(s.m_fullScreenHeight);
  ReportUnread(words, reader);
  engine->SetFullScreenSize(width, height);
}

// The full-screen flag, then "NOVSYNC" (any case) between double quotes
// switches vertical sync off.
void FullScreen(krStringArray& words) {
  kgEngineDx* engine = Engine(words);
  if (!engine) return;
  kgDeviceSettings s = engine->GetDeviceSettings();
  NumberReader reader(words[1].GetText());
  const std::optional<i32> fullScreen = reader.Read();
  ReportUnread(words, reader);
  krString keyword;
  const char* end = nullptr;
  if (fullScreen && QuotedText(reader.AfterNumber(), keyword, &end)) {
    keyword.ToUpper();
    if (krString::StrICmp(keyword.GetText(), "NOVSYNC") == 0) s.m_bVerticalSync = false;
  }
  if (fullScreen) s.m_bWindowed = *fullScreen == 0;
  engine->SetDeviceSettings(s);
}

// The depth that keeps the current screen format through Set3D's mapping.
i32 CurrentDepth(const kgDeviceSettings& s) {
  if (s.m_screenFormat == D3DFMT_X8R8G8B8) return 32;
  if (s.m_screenFormat == D3DFMT_R5G6B5) return 16;
  return 0;
}

// Adapter, device type and vertex processing between double quotes, depth,
// then the minimum stencil bits (0) and depth bits (16) when given.
void Set3D(krStringArray& words) {
  kgEngineDx* engine = Engine(words);
  if (!engine) return;
  const kgDeviceSettings& s = engine->GetDeviceSettings();
  NumberReader reader(words[1].GetText());
  const i32 adapter = reader.Read().value_or(s.m_adapter);
  krString deviceType, vertexProcessing;
  const char* end = nullptr;
  const bool hasType = QuotedText(reader.Position(), deviceType, &end);
  if (hasType) reader.SetPosition(end);
  const bool hasProcessing = hasType && QuotedText(reader.Position(), vertexProcessing, &end);
  if (hasProcessing) reader.SetPosition(*end ? end + 1 : end);
  i32 depth = CurrentDepth(s), minStencilBits = 0, minDepthBits = 16;
  if (hasProcessing) {
    if (*reader.Position()) depth = reader.Read().value_or(depth);
    if (*reader.Position()) minStencilBits = reader.Read().value_or(minStencilBits);
    if (*reader.Position()) minDepthBits = reader.Read().value_or(minDepthBits);
  } else {
    KR_LOG(krLOG_TRACE, "%s %s : device type and vertex processing expected between double quotes", words[0].GetText(),
           words[1].GetText());
  }
  ReportUnread(words, reader);
  engine->Set3D(adapter, hasType ? deviceType.GetText() : nullptr, hasProcessing ? vertexProcessing.GetText() : nullptr,
                depth, minStencilBits, minDepthBits);
}

const krInstructionDesc kEngineInstructions[] = {
    {"kgBkColor", BkColor, 1, 1, "kgBkColor Red,Green,Blue"},
    {"kgFPS", FrameRate, 1, 1, "(same as kgFrameRate) : kgFPS Boolean"},
    {"kgFR", FrameRate, 1, 1, "(same as kgFrameRate) : kgFR Boolean"},
    {"kgFrameRate", FrameRate, 1, 1, "kgFrameRate Boolean"},
    {"kgWindowName", WindowName, 1, 1, "krWindowName Name_without_space"},
    {"kgWindow", Window, 1, 1, "kgWindow X,Y,Width,Height"},
    {"kgFullScreen", FullScreen, 1, 2, "kgFullScreen Boolean,novsync"},
    {"kgFullScreenSize", FullScreenSize, 1, 1, "kgFullScreenSize Width,Height"},
    {"kgSet3D", Set3D, 1, 1, "kgSet3D AdapterNumber,DeviceType,VertexProcessing,Depth"},
    {"kgDebugDraw", DebugDraw, 1, 1, "Turn on/off immediate mode (kgDebugDraw Boolean)"},
    {"kgStats", Stats, 1, 1, "kgStats Boolean"},
    {"kgEndOfList", nullptr, 0, -1, ""},
};

}  // namespace

void RegisterEngineInstructions() {
  krInstruction* decoder = krInstruction::Instance();
  if (!decoder) {
    KR_LOG(krLOG_TRACE,
           "RegisterEngineInstructions : no instruction decoder, the engine instructions are not registered");
    return;
  }
  for (const krInstructionDesc* d = kEngineInstructions; d->m_pHandler; ++d) decoder->Register(*d);
}
