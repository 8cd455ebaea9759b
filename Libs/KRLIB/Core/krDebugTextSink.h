// Text output to the debugger, with a formatting buffer of its own.
#pragma once

#include <memory>

#include "Core/krTypes.h"

class krDebugTextSink {
 public:
  explicit krDebugTextSink(u32 bufferSize);
  virtual ~krDebugTextSink();
  krDebugTextSink(const krDebugTextSink&) = delete;
  krDebugTextSink& operator=(const krDebugTextSink&) = delete;

  virtual void Write(const char* text);

  char* GetBuffer() { return m_buffer.get(); }
  u32 GetBufferSize() const { return m_bufferSize; }

 private:
  std::unique_ptr<char[]> m_buffer;
  u32 m_bufferSize;
};

// Formats into the sink's buffer (cut to the buffer) and writes it.
void SinkPrintf(krDebugTextSink* sink, const char* format, ...) __attribute__((format(printf, 2, 3)));
