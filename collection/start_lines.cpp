// The start's waits as the program runs them: timed from its start, with
// their lines, and the hold tests put on them.
#include "collection/start_lines.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/exit_codes.h"
#include "common/shown_text.h"
#include "host/collection/start_wait.h"

namespace qvd {

// Runs slow work at the program's start under a wait that can show a progress line on stderr.
// Waited and WithLineUntilOutput fill in the options, with the time left on a StartClock, and give
// the work to WaitForStart; without the terminals they need, they run it directly. ReadingLine and
// LookingLine build functions that make the line's text anew at each call. HoldStart, called just
// before the command, blocks reading a FIFO until its writers have closed it.
void HoldStart() {
  const char* fifo = std::getenv("QVD_HOLD_START");
  if (fifo == nullptr || *fifo == '\0') return;
  std::FILE* hold = std::fopen(fifo, "r");
  if (hold == nullptr) return;
  while (std::fgetc(hold) != EOF) {
  }
  std::fclose(hold);
}

std::function<std::string()> ReadingLine(const std::string& path) {
  const long long before = BytesReadSoFar();
  return [shown = ShownOnTerminal(path), before] {
    const long long now = BytesReadSoFar();
    std::string text = "qvdmenu: reading " + shown;
    // The count is relative to when the function was made: 1000 before and 5000 now shows 4000
    // bytes. It is left out if the first reading was negative or the count has gone backwards.
    if (before >= 0 && now >= before) text += ": " + ShownBytes(now - before) + " read";
    return text;
  };
}

// The path's text is copied but the feed is held by reference, so it must outlive the returned
// function.
std::function<std::string()> LookingLine(const std::string& path, const ScanFeed& feed) {
  return [shown = ShownOnTerminal(path), &feed] {
    return "qvdmenu: looking for disks in " + shown + ": " + std::to_string(feed.Looked()) +
           " entries read";
  };
}

void Waited(StartClock& started, std::function<std::string()> say,
            const std::function<void()>& work) {
  // The wait reads keys from stdin and writes its line to stderr, so both must be terminals.
  if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) {
    work();
    return;
  }
  StartWaitOptions options;
  options.keys_fd = STDIN_FILENO;
  options.line_fd = STDERR_FILENO;
  options.after = started.Left();
  options.line = [&started, &say] {
    started.said = true;
    return say();
  };
  const StartWaitEnd end = WaitForStart(options, work);
  if (!end.done) EndNow(end.code);
}

int WithLineUntilOutput(const std::string& path,
                        const std::function<int(std::FILE*, std::FILE*)>& command) {
  if (!isatty(STDERR_FILENO)) return command(stdout, stderr);
  LineHush hush;
  struct Hushing {
    LineHush* hush;
    std::FILE* to;
  };
  cookie_io_functions_t io{};
  // Hush is called before the bytes go on to the real stream, so the waiting line is dealt with
  // ahead of any output. The count fwrite gives is returned, which lets a short write show as an
  // error on the wrapping stream.
  io.write = [](void* cookie, const char* bytes, std::size_t size) -> ssize_t {
    auto* h = static_cast<Hushing*>(cookie);
    h->hush->Hush();
    return static_cast<ssize_t>(std::fwrite(bytes, 1, size, h->to));
  };
  Hushing out_cookie{&hush, stdout}, err_cookie{&hush, stderr};
  std::FILE* out = fopencookie(&out_cookie, "w", io);
  std::FILE* err = fopencookie(&err_cookie, "w", io);
  if (out == nullptr || err == nullptr) return command(stdout, stderr);
  // Each write goes on to the real stream at once, which keeps its own
  // buffering: the bytes and their order are as without the line.
  std::setvbuf(out, nullptr, _IONBF, 0);
  std::setvbuf(err, nullptr, _IONBF, 0);
  StartClock started;
  StartWaitOptions options;
  options.keys_fd = -1;
  options.line_fd = STDERR_FILENO;
  options.after = started.Left();
  options.line = ReadingLine(path);
  options.hush = &hush;
  int code = ExitOk;
  const StartWaitEnd end = WaitForStart(options, [&] {
    HoldStart();
    code = command(out, err);
  });
  if (!end.done) EndNow(end.code);
  // No close function was set in io, so this ends only the wrappers; stdout and stderr stay open.
  std::fclose(out);
  std::fclose(err);
  return code;
}

}  // namespace qvd
