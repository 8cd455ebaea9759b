/*
 * Routes reports to handlers by channel id. A report site copies the channel out of the manager's
 * map under its lock, formats the message into a record on its own stack and calls the handler
 * after the lock is released. The standard handlers take that lock again while they write, which
 * keeps lines of different threads apart. With no manager, or a channel without handler, a report
 * is dropped. Until a default handler is set, that includes unregistered ids.
 */
#include "Core/krLogChannelManager.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Core/krCriticalSection.h"
#include "Win32/plWin32Kernel.h"
#include "Win32/plWin32MessageBox.h"

namespace {

krLogChannelManager* g_pLogChannelManager = nullptr;

// Bucket counts of the channel map: the container's table of primes.
const u32 kPrimes[] = {53u,        97u,        193u,       389u,       769u,        1543u,       3079u,
                       6151u,      12289u,     24593u,     49157u,     98317u,      196613u,     393241u,
                       786433u,    1572869u,   3145739u,   6291469u,   12582917u,   25165843u,   50331653u,
                       100663319u, 201326611u, 402653189u, 805306457u, 1610612741u, 3221225473u, 4294967291u};

// The smallest listed prime not below n: 100 gives 193, 194 gives 389. Past the end of the table
// it gives the last prime, which may be smaller than n.
u32 NextPrime(u64 n) {
  for (u32 p : kPrimes) {
    if (p >= n) return p;
  }
  return kPrimes[sizeof(kPrimes) / sizeof(kPrimes[0]) - 1];
}

const char* Safe(const char* text) { return text ? text : ""; }

// Counts leak reports for the whole process and is not reset, whichever manager is in place.
std::atomic<u32> g_leakReports{0};

}  // namespace

// Channel map: chained buckets, a prime number of them, bucket = id mod count.
struct krLogChannelManager::Impl {
  struct Node {
    krLogChannel channel;
    Node* next;
  };

  krLogHandler defaultHandler = nullptr;
  // Starts with 193 buckets and only grows, so the modulo in BucketOf never divides by zero.
  std::vector<Node*> buckets;
  u32 count = 0;
  krCriticalSection lock;

  Impl() : buckets(NextPrime(100), nullptr) {}

  ~Impl() {
    for (Node* head : buckets) {
      while (head) {
        Node* next = head->next;
        delete head;
        head = next;
      }
    }
  }

  // The cast makes negative ids usable as an index: -4 becomes 4294967292, which falls in bucket
  // 104 of 193.
  u32 BucketOf(i32 id, std::size_t n) const { return static_cast<u32>(id) % static_cast<u32>(n); }

  Node* Find(i32 id) const {
    for (Node* n = buckets[BucketOf(id, buckets.size())]; n; n = n->next) {
      if (n->channel.m_id == id) return n;
    }
    return nullptr;
  }

  // Keeps at least one bucket per channel: the 194th insertion moves from 193 buckets to 389.
  // Nodes are relinked, not copied, and the new array is made before a node moves, so a failed
  // allocation leaves the map as it was.
  void Grow(u64 hint) {
    if (hint <= buckets.size()) return;
    u32 size = NextPrime(hint);
    // At the end of the prime table there is nothing larger to move to; the chains just get
    // longer.
    if (size <= buckets.size()) return;
    std::vector<Node*> fresh(size, nullptr);
    for (Node* head : buckets) {
      while (head) {
        // Saved first, since relinking overwrites head->next.
        Node* next = head->next;
        u32 b = BucketOf(head->channel.m_id, fresh.size());
        head->next = fresh[b];
        fresh[b] = head;
        head = next;
      }
    }
    buckets.swap(fresh);
  }

  // Does not look for a duplicate: the caller must have searched for the id under the same lock,
  // as RegisterChannel does.
  void Insert(const krLogChannel& channel) {
    Grow(static_cast<u64>(count) + 1);
    u32 b = BucketOf(channel.m_id, buckets.size());
    buckets[b] = new Node{channel, buckets[b]};
    ++count;
  }
};

krLogChannelManager::krLogChannelManager() : m_pImpl(new Impl) {
  // The first manager built becomes the one the report sites use; a later one is reached only
  // through its own pointer.
  if (!g_pLogChannelManager) g_pLogChannelManager = this;
}

krLogChannelManager::~krLogChannelManager() {
  if (g_pLogChannelManager == this) g_pLogChannelManager = nullptr;
  delete m_pImpl;
}

krLogChannelManager* krLogChannelManager::Instance() { return g_pLogChannelManager; }

krLogHandler krLogChannelManager::RegisterChannel(const krLogChannel& channel) {
  krCriticalSectionGuard guard(m_pImpl->lock);
  // A known id keeps its node and gets the new name and handler. The name pointer is stored as it
  // is, so the text must live as long as the channel.
  if (Impl::Node* n = m_pImpl->Find(channel.m_id)) {
    krLogHandler previous = n->channel.m_pHandler;
    n->channel.m_pName = channel.m_pName;
    n->channel.m_pHandler = channel.m_pHandler;
    return previous;
  }
  m_pImpl->Insert(channel);
  return nullptr;
}

bool krLogChannelManager::GetChannel(i32 id, krLogChannel* out) {
  // The channel is copied out under the lock, so the caller can use its copy while another thread
  // replaces the registration.
  krCriticalSectionGuard guard(m_pImpl->lock);
  if (const Impl::Node* n = m_pImpl->Find(id)) {
    *out = n->channel;
  } else {
    out->m_id = id;
    out->m_pName = "Unregistered error";
    out->m_pHandler = m_pImpl->defaultHandler;
  }
  return true;
}

krLogHandler krLogChannelManager::SetDefaultHandler(krLogHandler handler) {
  krLogHandler previous = m_pImpl->defaultHandler;
  m_pImpl->defaultHandler = handler;
  return previous;
}

void krLogChannelManager::Lock() { m_pImpl->lock.Lock(); }

void krLogChannelManager::Unlock() { m_pImpl->lock.Unlock(); }

// --- log record ----------------------------------------------------------

krLogRecord::krLogRecord(i32 id, const char* name, const char* sourceFile, i32 line, const char* expression)
    : m_id(id), m_pName(name), m_pSourceFile(sourceFile), m_line(line), m_pExpression(expression) {
  // A record that is never formatted, or is given a null format, carries an empty message.
  m_message[0] = 0;
}

void krLogRecord::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void krLogRecord::FormatV(const char* format, va_list args) {
  if (!format) return;
  m_message[sizeof(m_message) - 1] = 0;
  std::vsnprintf(m_message, sizeof(m_message), format, args);  // at most 255 characters
}

// --- free functions --------------------------------------------------------

const char* FindFileNameInPath(const char* path) {
  // The answer points into path and lives no longer than it does: "Core\krMem.cpp" gives its tail
  // "krMem.cpp". A path without separators comes back whole.
  if (!path) return nullptr;
  if (const char* p = std::strrchr(path, '\\')) return p + 1;
  if (const char* p = std::strrchr(path, '/')) return p + 1;
  return path;
}

void WriteLogFileLine(const char* fileName, const char* sourceFile, i32 line, const char* title, const char* message) {
  if (!fileName) return;
  // Opened for appending and closed again for each line, so the text has left the program's
  // buffers before a handler goes on to break or end the process. A file that cannot be opened
  // drops the line silently.
  std::FILE* f = std::fopen(fileName, "a+t");
  if (!f) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::fprintf(f, "%02d:%02d:%02d ", now.wHour, now.wMinute, now.wSecond);
  // The file name is cut to 15 characters and right-aligned: "krLogChannelManager.cpp" shows as
  // "krLogChannelMan".
  std::fprintf(f, "%15.15s(%3d) : %s -> %s\n", Safe(FindFileNameInPath(sourceFile)), line, Safe(title), Safe(message));
  std::fclose(f);
}

// One report takes six separate output calls, so the handlers here hold ManagerLock around it to
// keep the pieces together.
void WriteDebugOutputLine(const char* sourceFile, i32 line, const char* title, const char* message) {
  char number[32];
  std::snprintf(number, sizeof(number), "(%d) : ", line);
  OutputDebugStringA(Safe(sourceFile));
  OutputDebugStringA(number);
  OutputDebugStringA(Safe(title));
  OutputDebugStringA(" ->\n ");
  OutputDebugStringA(Safe(message));
  OutputDebugStringA("\n");
}

namespace {

// Holds the process manager's lock, when there is a manager.
class ManagerLock {
 public:
  // The pointer is kept, so the unlock goes to the manager that was locked, and a missing manager
  // skips both.
  ManagerLock() : m_pManager(krLogChannelManager::Instance()) {
    if (m_pManager) m_pManager->Lock();
  }
  ~ManagerLock() {
    if (m_pManager) m_pManager->Unlock();
  }
  ManagerLock(const ManagerLock&) = delete;
  ManagerLock& operator=(const ManagerLock&) = delete;

 private:
  krLogChannelManager* m_pManager;
};

const char* kLogFileName = "ErrorLog.txt";

}  // namespace

bool LogFileHandler(krLogRecord* record) {
  ManagerLock lock;
  WriteLogFileLine(kLogFileName, record->m_pSourceFile, record->m_line, record->m_pName, record->m_message);
  return true;
}

bool LogFileDebugHandler(krLogRecord* record) {
  ManagerLock lock;
  WriteLogFileLine(kLogFileName, record->m_pSourceFile, record->m_line, record->m_pName, record->m_message);
  WriteDebugOutputLine(record->m_pSourceFile, record->m_line, record->m_pName, record->m_message);
  return true;
}

bool LogLeakHandler(krLogRecord* record) {
  ManagerLock lock;
  WriteLogFileLine(kLogFileName, record->m_pSourceFile, record->m_line, record->m_pName, record->m_message);
  // fetch_add gives the count before this report, so the first ten go to the debug output as well;
  // the file gets every one.
  if (g_leakReports.fetch_add(1) < 10) {
    WriteDebugOutputLine(record->m_pSourceFile, record->m_line, record->m_pName, record->m_message);
  }
  return true;
}

// Logs the record, then asks the user. A record with an expression gets Yes, No and Cancel; one
// without gets Abort, Retry and Ignore. The result is false for Cancel alone.
bool LogAssertBoxHandler(krLogRecord* record) {
  char hexTitle[16];
  const char* title = record->m_pName;
  if (!title) {
    // A nameless channel is logged under its id in hex: -1 gives "ffffffff". The buffer belongs to
    // the whole function because title points into it.
    std::snprintf(hexTitle, sizeof(hexTitle), "%x", static_cast<u32>(record->m_id));
    title = hexTitle;
  }
  {
    // The lock ends with this block, before the message box: the box waits for an answer, and
    // other threads must be able to log meanwhile.
    ManagerLock lock;
    WriteLogFileLine(kLogFileName, record->m_pSourceFile, record->m_line, title, record->m_message);
    WriteDebugOutputLine(record->m_pSourceFile, record->m_line, title, record->m_message);
  }

  char text[512];
  char caption[256];
  const char* fileName = Safe(FindFileNameInPath(record->m_pSourceFile));
  if (record->m_pExpression) {
    std::snprintf(text, sizeof(text), "%s(%d):\n%s\nWould you like to debug ? (Cancel for no more)", fileName,
                  record->m_line, record->m_message);
    std::snprintf(caption, sizeof(caption), "Assertion failed : %s", record->m_pExpression);
    int answer = MessageBoxA(GetActiveWindow(), text, caption,
                             MB_YESNOCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TASKMODAL);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) DebugBreak();
    return true;
  }
  std::snprintf(text, sizeof(text), "%s(%d):\n%s\nPress Retry for Debug", fileName, record->m_line, record->m_message);
  std::snprintf(caption, sizeof(caption), "Error %s", Safe(record->m_pName));
  int answer = MessageBoxA(GetActiveWindow(), text, caption,
                           MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
  // Abort ends the process here, so the call does not return; Retry breaks into the debugger and
  // then goes on.
  if (answer == IDABORT) ExitProcess(static_cast<UINT>(-1));
  if (answer == IDRETRY) DebugBreak();
  return true;
}

void RegisterStandardLogChannels(krLogChannelManager* manager) {
  if (!manager) return;
  // Ids missing from the table below and not registered elsewhere, such as krLOG_MEM_ADDRESS, end
  // up in the message box through this default.
  manager->SetDefaultHandler(LogAssertBoxHandler);
  const krLogChannel channels[] = {
      {krLOG_MEMORY_LEAK, "Memory leak", LogLeakHandler},
      {krLOG_ASSERT, "Assert", LogAssertBoxHandler},
      {krLOG_WARNING_FILE, "Warning", LogFileHandler},
      {krLOG_TRACE, "Trace", LogFileDebugHandler},
      {krLOG_FAILED, "Failed", LogAssertBoxHandler},
      {krLOG_WARNING, "Warning", LogFileDebugHandler},
      {static_cast<i32>(0x80000021u), "File Error", LogFileDebugHandler},
      {static_cast<i32>(0x80000022u), "File Error", LogFileDebugHandler},
      {static_cast<i32>(0x80000024u), "File Error", LogFileDebugHandler},
      {static_cast<i32>(0x80000025u), "File Error", LogFileDebugHandler},
      {static_cast<i32>(0x80000026u), "File Error", LogFileDebugHandler},
  };
  // The array is local, but the manager copies each channel and the names are literals, so nothing
  // kept points into this function.
  for (const krLogChannel& c : channels) manager->RegisterChannel(c);
}

// --- report sites ------------------------------------------------------------

void krLogReportV(i32 id, const char* sourceFile, i32 line, const char* format, va_list args) {
  krLogChannelManager* manager = krLogChannelManager::Instance();
  if (!manager) return;
  krLogChannel channel;
  manager->GetChannel(id, &channel);
  if (!channel.m_pHandler) return;
  krLogRecord record(id, channel.m_pName, sourceFile, line, nullptr);
  record.FormatV(format, args);
  // No manager lock is held here, so a handler may take it, show a box or report in turn.
  channel.m_pHandler(&record);
}

void krLogReport(i32 id, const char* sourceFile, i32 line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  krLogReportV(id, sourceFile, line, format, args);
  va_end(args);
}

// Answers true when there is no manager or no handler, the same as a handler that wants to go on.
bool krLogAssert(const char* expression, const char* sourceFile, i32 line, const char* format, ...) {
  krLogChannelManager* manager = krLogChannelManager::Instance();
  if (!manager) return true;
  krLogChannel channel;
  manager->GetChannel(krLOG_ASSERT, &channel);
  if (!channel.m_pHandler) return true;
  krLogRecord record(krLOG_ASSERT, channel.m_pName, sourceFile, line, expression);
  va_list args;
  va_start(args, format);
  record.FormatV(format, args);
  va_end(args);
  return channel.m_pHandler(&record);
}
