/*
 * Formats text into a buffer the sink owns and hands it to the debugger through the virtual Write.
 * A requested size of 0 becomes 1, leaving vsnprintf room for its terminator.
 */
#include "Core/krDebugTextSink.h"

#include <cstdarg>
#include <cstdio>

#include "Win32/plWin32Kernel.h"

krDebugTextSink::krDebugTextSink(u32 bufferSize)
    : m_buffer(new char[bufferSize ? bufferSize : 1]()), m_bufferSize(bufferSize ? bufferSize : 1) {}

krDebugTextSink::~krDebugTextSink() = default;

void krDebugTextSink::Write(const char* text) { OutputDebugStringA(text); }

void SinkPrintf(krDebugTextSink* sink, const char* format, ...) {
  if (!sink || !format) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(sink->GetBuffer(), sink->GetBufferSize(), format, args);
  va_end(args);
  sink->Write(sink->GetBuffer());
}
