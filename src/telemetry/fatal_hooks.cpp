/*
 * Writes a small text record of a crash, then hands the crash on to whatever handled it before.
 * Arming copies the record path into a fixed buffer and swaps in the signal and terminate
 * handlers, keeping the old ones in the same static block. A fault enters through on_fatal_signal
 * or on_terminate; both check the armed and writing flags, capture frames, then write head, type,
 * value, frames and maps in that order. Arming and disarming share a mutex that the handlers do
 * not take.
 */
#include "src/telemetry/fatal_hooks.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>
#include <csignal>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

namespace mirelo::telemetry {
namespace {

struct SignalName {
  int number;
  const char* name;
};
constexpr std::array<SignalName, 7> kFatalSignals{{{SIGSEGV, "SIGSEGV"},
                                                   {SIGBUS, "SIGBUS"},
                                                   {SIGFPE, "SIGFPE"},
                                                   {SIGILL, "SIGILL"},
                                                   {SIGABRT, "SIGABRT"},
                                                   {SIGTRAP, "SIGTRAP"},
                                                   {SIGSYS, "SIGSYS"}}};

// Everything the handler touches is reserved here, before any crash.
struct Reserved {
  std::array<char, 4096> path{};
  // Indexed like kFatalSignals: previous[i] is the action that kFatalSignals[i] had before arming.
  std::array<struct sigaction, kFatalSignals.size()> previous{};
  std::array<char, 4096> chunk{};
  std::array<char, 512> line{};
  std::array<void*, 64> frames{};
  std::terminate_handler previous_terminate = nullptr;
  bool installed = false;
};
Reserved reserved;
std::atomic<bool> armed{false};
std::atomic<bool> writing{false};  // the first fault writes; a fault inside the writer does not
std::mutex arm_mutex;

// Appends to a fixed line without the heap.
class Line {
 public:
  Line() = default;
  // Text beyond the 512 reserved bytes is cut off. The bytes live in the shared reserved.line, so
  // only one Line may be in use at a time; the writing flag keeps a second writer out.
  Line& text(const char* s) {
    while (*s != '\0' && used_ < reserved.line.size()) reserved.line[used_++] = *s++;
    return *this;
  }
  Line& number(unsigned long long v, unsigned base) {
    char digits[24];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse: 26 in base 16 yields 'a', '1'
    // and is written as "0x1a". The do-while makes zero print one digit, and 24 places hold the 20
    // decimal digits of the largest 64-bit value.
    do {
      digits[n++] = "0123456789abcdef"[v % base];
      v /= base;
    } while (v != 0 && n < 24);
    if (base == 16) text("0x");
    while (n > 0 && used_ < reserved.line.size()) reserved.line[used_++] = digits[--n];
    return *this;
  }
  void write_to(int fd) {
    std::size_t done = 0;
    // write may accept only part of the line, so it continues from the first unwritten byte; an
    // error drops the remainder. Resetting used_ afterwards lets the same Line be filled again.
    while (done < used_) {
      const ssize_t w = ::write(fd, reserved.line.data() + done, used_ - done);
      if (w <= 0) break;
      done += static_cast<std::size_t>(w);
    }
    used_ = 0;
  }

 private:
  std::size_t used_ = 0;
};

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t w = ::write(fd, data, size);
    if (w <= 0) return;
    data += w;
    size -= static_cast<std::size_t>(w);
  }
}

int open_record() {
  // O_TRUNC replaces a record left under the same name, and O_NOFOLLOW makes the open fail if the
  // last path component is a symbolic link.
  return ::open(reserved.path.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Header, frames and the memory map: all the next start needs to build the event.
void write_record_tail(int fd, int frame_count) {
  Line line;
  for (int i = 0; i < frame_count; ++i) {
    line.text("frame ")
        .number(reinterpret_cast<std::uintptr_t>(reserved.frames[static_cast<std::size_t>(i)]), 16)
        .text("\n")
        .write_to(fd);
  }
  // Must come last: fault_from_record takes everything after this line as map text, so a key
  // written later would be lost to it.
  line.text("maps\n").write_to(fd);
  const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  for (;;) {
    const ssize_t n = ::read(maps, reserved.chunk.data(), reserved.chunk.size());
    if (n <= 0) break;
    write_all(fd, reserved.chunk.data(), static_cast<std::size_t>(n));
  }
  ::close(maps);
}

void write_record_head(int fd, const char* kind) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  Line()
      .text("mirelo-crash 1\ntime ")
      .number(static_cast<unsigned long long>(now.tv_sec), 10)
      .text("\nkind ")
      .text(kind)
      .text("\n")
      .write_to(fd);
}

void on_fatal_signal(int number, siginfo_t*, void*) {
  std::size_t slot = 0;
  while (slot < kFatalSignals.size() && kFatalSignals[slot].number != number) ++slot;
  // exchange returns the old value, so one caller gets in and later or nested faults go straight
  // to the previous action. The flag stays set until the hooks are armed again.
  if (armed.load() && !writing.exchange(true) && slot < kFatalSignals.size()) {
    const int frame_count = ::backtrace(reserved.frames.data(), static_cast<int>(reserved.frames.size()));
    const int fd = open_record();
    if (fd >= 0) {
      write_record_head(fd, "signal");
      Line()
          .text("type ")
          .text(kFatalSignals[slot].name)
          .text("\nvalue Fatal signal ")
          .text(kFatalSignals[slot].name)
          .text("\n")
          .write_to(fd);
      write_record_tail(fd, frame_count);
      ::close(fd);
    }
  }
  // Let the signal end the process as it would have: the previous action, raised again when this
  // handler returns (the signal stays blocked until then).
  if (slot < kFatalSignals.size()) ::sigaction(number, &reserved.previous[slot], nullptr);
  (void)::raise(number);
}

// Keeps a text on one line of the record, since the reader splits at newlines. Doubling the
// backslash lets unescape_line tell a real newline from a backslash followed by the letter n in
// the original text.
std::string escape_line(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::string current_exception_type() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  // No exception is active when std::terminate was called directly.
  if (type == nullptr) return "std::terminate";
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, hence std::free. If demangling fails, the mangled
  // name is reported instead.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? name.get() : type->name();
}

std::string current_exception_message() {
  if (auto current = std::current_exception()) {
    try {
      // An exception_ptr gives no access to its object, so it is thrown again here to reach
      // what(). Types not derived from std::exception end in the generic text below.
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
    }
    return "uncaught exception";
  }
  return "terminate called without an active exception";
}

// Not a signal context: the heap still works, so the exception's text can be read normally.
void on_terminate() {
  if (armed.load() && !writing.exchange(true)) {
    const std::string type = "type " + escape_line(current_exception_type()) + "\n";
    const std::string value = "value " + escape_line(current_exception_message()) + "\n";
    const int frame_count = ::backtrace(reserved.frames.data(), static_cast<int>(reserved.frames.size()));
    const int fd = open_record();
    if (fd >= 0) {
      write_record_head(fd, "exception");
      write_all(fd, type.data(), type.size());
      write_all(fd, value.data(), value.size());
      write_record_tail(fd, frame_count);
      ::close(fd);
    }
  }
  // The default handler prints the exception and aborts; the abort finds `writing` set.
  if (reserved.previous_terminate != nullptr) reserved.previous_terminate();
  // Reached when there was no previous handler or it returned; a terminate handler must not
  // return.
  std::abort();
}

// Room for the handler when the fault is a stack overflow of the main thread.
std::array<char, std::size_t{64} * 1024> alternate_stack;

}  // namespace

bool arm_fatal_hooks(const std::filesystem::path& record_path) {
  std::lock_guard lock(arm_mutex);
  const std::string& path = record_path.native();
  // The terminating zero needs a place too, so 4095 bytes is the longest path. A refusal comes
  // before any change, leaving an earlier arming as it was.
  if (path.size() + 1 > reserved.path.size()) return false;
  // Stays off while the path is being replaced, so a crash during the copy does not open a
  // half-written name.
  armed = false;
  std::memcpy(reserved.path.data(), path.c_str(), path.size() + 1);
  // Installing twice would save our own handlers as the previous ones, and the crash would then be
  // handed back to on_fatal_signal instead of on.
  if (!reserved.installed) {
    void* probe[1];
    ::backtrace(probe, 1);
    stack_t stack{};
    stack.ss_sp = alternate_stack.data();
    stack.ss_size = alternate_stack.size();
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = &on_fatal_signal;
    // SA_ONSTACK makes the handler run on the alternate stack registered above; without it a stack
    // overflow would leave no room to run it.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
      ::sigaction(kFatalSignals[i].number, &action, &reserved.previous[i]);
    }
    reserved.previous_terminate = std::set_terminate(&on_terminate);
    reserved.installed = true;
  }
  // Cleared before armed is set, because the handlers test armed first and would otherwise find a
  // stale writing flag and skip the record.
  writing = false;
  armed = true;
  return true;
}

void disarm_fatal_hooks() {
  std::lock_guard lock(arm_mutex);
  // Switched off first, so a fault while the old handlers are being put back writes nothing.
  armed = false;
  if (!reserved.installed) return;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    ::sigaction(kFatalSignals[i].number, &reserved.previous[i], nullptr);
  }
  std::set_terminate(reserved.previous_terminate);
  // Lets a later arming save and replace the handlers afresh.
  reserved.installed = false;
}

}  // namespace mirelo::telemetry
