// Printing from the real binary to a print-to-file LPT1 (--printer FILE):
// the sample disk's manual and the order form arrive byte for byte, and a
// destination that cannot be opened reads as a printer that is off.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "disk_folder.h"
#include "e2e_kit.h"
#include "print_service.h"
#include "pty_terminal.h"
#include "test_disks.h"

namespace qvd {
namespace {

// The lines of a DOS text file: a line ends at CR (an LF after it is
// skipped) and Ctrl-Z ends the text.
std::vector<std::string> DosTextLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1A'; ++i) {
    if (bytes[i] == '\r') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += bytes[i];
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

// What the printer receives for a manual: each line after its pitch (18,
// or 15 when longer than 80) cut to 132 and ended by CR LF; a form feed
// after line 60 and then every 57 lines; an empty line and a form feed at
// the end.
std::string PrintedManual(const std::vector<std::string>& lines) {
  std::string out;
  int on_page = 0;
  int page_lines = 60;
  for (const std::string& line : lines) {
    out += line.size() > 80 ? '\x0F' : '\x12';
    out += line.substr(0, 132) + "\r\n";
    if (++on_page == page_lines) {
      out += "\x0C\r\n";
      on_page = 0;
      page_lines = 57;
    }
  }
  return out + "\r\n\x0C\r\n";
}

class PrintingEndToEnd : public ::testing::Test {
 protected:
  // Starts the sample disk's menu printing to `destination`, and runs
  // option `item` (3 or 4).
  void RunOption(const std::filesystem::path& destination, int item, const Env& env = {}) {
    ASSERT_TRUE(StartToMenu(t, {"-C", QVD_SAMPLE_DISK, "--printer", destination.string()}, env))
        << t.ScreenText();
    for (int i = 1; i < item; ++i) t.Key(VTERM_KEY_DOWN);
    ASSERT_TRUE(t.WaitUntil([&] { return MenuBarOn(t, item); }));
    t.Key(VTERM_KEY_ENTER);
  }

  DiskFolder out;  // the printer file's folder
  PtyTerminal t;
};

TEST_F(PrintingEndToEnd, ManualThenOrderFormArriveInTheFile) {
  const std::filesystem::path printer = out.path() / "lpt1.prn";
  RunOption(printer, 3);
  ASSERT_TRUE(t.WaitForText("Touch <ENTER> To START Printing")) << t.ScreenText();
  t.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenHas("Print User Documentation"); }))
      << t.ScreenText();
  const std::vector<std::string> manual =
      DosTextLines(ReadFileBytes(std::string(QVD_SAMPLE_DISK) + "/TIDES.DOC"));
  ASSERT_GT(manual.size(), 117u);  // three pages
  const std::string expected = PrintedManual(manual);
  const std::string printed = ReadFileBytes(printer.string());
  EXPECT_EQ(printed, expected);

  // Option 4, from the bar on option 3.
  t.Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.WaitUntil([&] { return MenuBarOn(t, 4); }));
  t.Key(VTERM_KEY_ENTER);
  std::string form;
  ASSERT_TRUE(t.WaitUntil([&] {
    form = ReadFileBytes(printer.string()).substr(printed.size());
    return std::count(form.begin(), form.end(), '\n') >= 56;
  }));
  t.WaitQuiet();
  form = ReadFileBytes(printer.string()).substr(printed.size());
  const std::vector<std::string> lines = DosTextLines(form);
  ASSERT_EQ(lines.size(), 56u);
  EXPECT_EQ(form.size(), [&] {
    std::size_t size = 0;
    for (const std::string& line : lines) size += line.size() + 2;
    return size;
  }()) << "every line ends with CR LF";
  EXPECT_EQ(lines[0], "THE QUORVEL DISKERY Order Form");
  for (const std::string& line : lines) {
    for (const char ch : line) ASSERT_GE(static_cast<unsigned char>(ch), 0x20) << line;
  }
  EXPECT_TRUE(t.ScreenHas(MenuPrompt));
}

// Alt with a letter at the paper prompt is an extended key: it neither
// starts nor cancels; ESC still cancels, and nothing was printed.
TEST_F(PrintingEndToEnd, AltLetterAtThePaperPromptNeitherStartsNorCancels) {
  const std::filesystem::path printer = out.path() / "lpt1.prn";
  RunOption(printer, 3);
  ASSERT_TRUE(t.WaitForText("Touch <ENTER> To START Printing")) << t.ScreenText();
  const std::size_t before = t.BytesReceived();
  t.Char('c', VTERM_MOD_ALT);
  ExpectNothingDrawnSince(t, before);
  t.Key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenHas("Touch <ENTER> To START Printing"); }));
  EXPECT_TRUE(t.WaitForText(MenuPrompt));
  EXPECT_FALSE(std::filesystem::exists(printer) && std::filesystem::file_size(printer) > 0);
}

TEST_F(PrintingEndToEnd, DestinationInAMissingFolderIsAPrinterThatIsOff) {
  RunOption(out.path() / "no-such-folder" / "lpt1.prn", 3);
  ASSERT_TRUE(t.WaitForText("Printer Power May be OFF  184")) << t.ScreenText();
  EXPECT_TRUE(t.ScreenHas("Print User Documentation"));
  EXPECT_FALSE(std::filesystem::exists(out.path() / "no-such-folder"));
}

// The kernel's folders and files are never printed to, as root too.
TEST_F(PrintingEndToEnd, TheKernelsFileSystemsAreAPrinterThatIsOff) {
  for (const char* destination : {"pdf:/dev/", "pdf:/proc/", "/proc/self/comm"}) {
    SCOPED_TRACE(destination);
    PtyTerminal term;
    ASSERT_TRUE(StartToMenu(term, {"-C", QVD_SAMPLE_DISK, "--printer", destination}))
        << term.ScreenText();
    term.Key(VTERM_KEY_DOWN);
    term.Key(VTERM_KEY_DOWN);
    ASSERT_TRUE(term.WaitUntil([&] { return MenuBarOn(term, 3); }));
    term.Key(VTERM_KEY_ENTER);
    EXPECT_TRUE(term.WaitForText("Printer Power May be OFF  184")) << term.ScreenText();
  }
}

// The number of pages pdfinfo reads in a PDF file; 0 when it reads none.
int PdfPages(const std::filesystem::path& pdf) {
  const std::string command = "pdfinfo '" + pdf.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return 0;
  char line[256];
  int pages = 0;
  while (std::fgets(line, sizeof line, pipe)) std::sscanf(line, "Pages: %d", &pages);
  pclose(pipe);
  return pages;
}

TEST_F(PrintingEndToEnd, TheManualBecomesAPdfWhenTheMenuEnds) {
  const std::filesystem::path folder = out.path() / "pdf";
  RunOption("pdf:" + folder.string() + "/", 3);
  ASSERT_TRUE(t.WaitForText("Touch <ENTER> To START Printing")) << t.ScreenText();
  t.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenHas("Print User Documentation"); }));
  // Exit at once, well before the job's quiet time: the job ends with the run.
  t.Key(VTERM_KEY_DOWN);
  t.Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.WaitUntil([&] { return MenuBarOn(t, 5); }));
  t.Key(VTERM_KEY_ENTER);
  EXPECT_EQ(t.WaitForExit(), 0);
  std::vector<std::filesystem::path> pdfs;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    pdfs.push_back(entry.path());
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(pdfs[0].extension(), ".pdf");
  EXPECT_EQ(PdfPages(pdfs[0]), 3);  // 60 + 57 lines, then the rest of the 145
}

// A print service queue that cannot print says why once the terminal is
// given back: one line on standard error, after the menu's last output.
TEST_F(PrintingEndToEnd, AQueueThatCannotPrintSaysWhyAtTheEnd) {
  print_service::PrivateService service;
  if (!service.skip().empty()) GTEST_SKIP() << service.skip();
  ASSERT_TRUE(service.started());
  RunOption("cups:NOPE", 3, {{"CUPS_SERVER", service.socket()}});
  ASSERT_TRUE(t.WaitForText("Printer Power May be OFF  184")) << t.ScreenText();
  t.Signal(SIGTERM);
  EXPECT_EQ(t.WaitForExit(), 143);
  const std::string line = "qvdmenu: printer cups:NOPE: no such queue\r\n";
  const std::string& output = t.Output();
  ASSERT_GE(output.size(), line.size());
  EXPECT_EQ(output.substr(output.size() - line.size()), line) << output.substr(output.size() - 200);
}

// A PDF folder that cannot be made says why at the end, as a queue does.
TEST_F(PrintingEndToEnd, APdfFolderThatCannotBeMadeSaysWhyAtTheEnd) {
  DiskFolder shelf;
  const std::string folder = shelf.Path("missing") + "/deeper";
  RunOption("pdf:" + folder + "/", 3);
  ASSERT_TRUE(t.WaitForText("Printer Power May be OFF  184")) << t.ScreenText();
  t.Signal(SIGTERM);
  EXPECT_EQ(t.WaitForExit(), 143);
  const std::string line = "qvdmenu: printer pdf:" + folder + "/: cannot make the folder " +
                           folder + ": " + shelf.Path("missing") + " does not exist\r\n";
  const std::string& text = t.Output();
  ASSERT_GE(text.size(), line.size());
  EXPECT_EQ(text.substr(text.size() - line.size()), line) << text.substr(text.size() - 200);
  EXPECT_FALSE(std::filesystem::exists(shelf.Path("missing")));
}

TEST_F(PrintingEndToEnd, TheManualGoesToAPrintQueueAsOnePdfJob) {
  print_service::PrivateService service;
  if (!service.skip().empty()) GTEST_SKIP() << service.skip();
  ASSERT_TRUE(service.started());
  RunOption("cups:Q", 3, {{"CUPS_SERVER", service.socket()}});
  ASSERT_TRUE(t.WaitForText("Touch <ENTER> To START Printing")) << t.ScreenText();
  t.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenHas("Print User Documentation"); }))
      << t.ScreenText();
  t.Key(VTERM_KEY_DOWN);
  t.Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.WaitUntil([&] { return MenuBarOn(t, 5); }));
  t.Key(VTERM_KEY_ENTER);
  EXPECT_EQ(t.WaitForExit(), 0);
  const std::optional<std::string> job = service.listener().Job(0);
  ASSERT_TRUE(job);
  EXPECT_TRUE(job->starts_with("%PDF-")) << job->substr(0, 16);
  const std::filesystem::path pdf = out.path() / "job.pdf";
  std::ofstream(pdf, std::ios::binary) << *job;
  EXPECT_EQ(PdfPages(pdf), 3);
  EXPECT_EQ(service.listener().Count(), 1u);
}

}  // namespace
}  // namespace qvd
