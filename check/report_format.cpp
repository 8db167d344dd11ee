// Formatting a disk report as a readable block or a JSON line.
#include "check/report_format.h"

#include <cstdio>

#include "check/plural.h"
#include "check/text_facts.h"
#include "common/shown_text.h"
#include "pc/cp437.h"
#include "shell/shell_layout.h"

namespace qvd {

namespace {

// The findings of each level, and which of them are left out of the list.
std::string Counts(const DiskReport& r) {
  const std::string counts = Plural(r.Count(Level::Error), "error", "errors") + ", " +
                             Plural(r.Count(Level::Warning), "warning", "warnings") + ", " +
                             Plural(r.Count(Level::Note), "note", "notes");
  // Levels run from Error (0) to Note (2), and one is listed when it is not above `shown`. A
  // hidden level is mentioned only if it has findings: with `shown` at Error, two warnings and no
  // notes, the line ends "(the warnings not shown)".
  const bool warnings = !r.Shown(Level::Warning) && r.Count(Level::Warning) > 0;
  const bool notes = !r.Shown(Level::Note) && r.Count(Level::Note) > 0;
  if (warnings && notes) return counts + " (the warnings and notes not shown)";
  if (warnings) return counts + " (the warnings not shown)";
  if (notes) return counts + " (the notes not shown)";
  return counts;
}

// A file line of the block: its name, the name it was found under when that
// differs, and what the menu makes of it.
std::string FileLine(const char* label, const Text& name, const NamedFile& file,
                     const std::string& more) {
  char head[24];
  std::snprintf(head, sizeof head, "  %-11s ", label);
  std::string names = Cp437ToUtf8(name);
  // DISKID.QVD is passed with an empty name, so its label stands in as the name wanted. Found
  // under exactly that name, it adds nothing to `names`, and the colon is left out as well.
  const Text wanted = name.empty() ? Text(label) : name;
  if (!file.found_as.empty() && file.found_as != wanted) {
    names += (names.empty() ? "(found as " : " (found as ") + Cp437ToUtf8(file.found_as) + ")";
  }
  const std::string line = head + names + (names.empty() ? "" : ": ");
  // `more` tells what the menu makes of a file's contents, so the two early returns drop it.
  if (file.found_as.empty()) return line + "not found\n";
  if (file.open_error != 0)
    return line + "cannot be opened: " + DosOpenError(file.open_error) + "\n";
  const std::string size = Plural(file.lines, "line", "lines") + ", " +
                           Plural(static_cast<int64_t>(file.bytes), "byte", "bytes");
  const char* part = file.at_ceiling ? "read as far as the checker's ceiling, its first "
                                     : "read as far as the viewer holds it, its first ";
  return line + (file.whole ? size : part + size) + more + "\n";
}

void JsonUtf8String(std::string& out, const std::string& text) {
  out += '"';
  // Going byte by byte is sound in UTF-8, because every byte of a multi-byte character is 0x80 or
  // above and cannot be taken for a quote or backslash. A:\README comes out as A:\\README.
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;  // Cp437ToUtf8 and ShownOnTerminal leave no control characters
    }
  }
  out += '"';
}

void JsonString(std::string& out, const std::string& cp437) {
  JsonUtf8String(out, Cp437ToUtf8(cp437));
}

// The disk's path, and what is wrong when it cannot be opened, are the host's
// text (UTF-8), not the disk's (code page 437).
std::string HostText(const std::string& text) { return ShownOnTerminal(text); }

// Builds a flat JSON object member by member.
class JsonObject {
 public:
  JsonObject& Str(const char* key, const std::string& value) {
    Key(key);
    JsonString(out_, value);
    return *this;
  }
  // Host text must not go through Str: an é in UTF-8 is the bytes C3 A9, which read as code page
  // 437 would turn into two other characters.
  JsonObject& HostStr(const char* key, const std::string& value) {
    Key(key);
    JsonUtf8String(out_, HostText(value));
    return *this;
  }
  JsonObject& Num(const char* key, int64_t value) {
    Key(key);
    out_ += std::to_string(value);
    return *this;
  }
  JsonObject& Bool(const char* key, bool value) {
    Key(key);
    out_ += value ? "true" : "false";
    return *this;
  }
  // `json` goes in unquoted and unescaped, so it must already be a complete JSON value, such as
  // what Done returns.
  JsonObject& Raw(const char* key, const std::string& json) {
    Key(key);
    out_ += json;
    return *this;
  }
  // The brace goes on the returned copy only; `out_` itself stays open.
  std::string Done() { return out_ + "}"; }

 private:
  void Key(const char* key) {
    // `out_` starts as the single character "{", so a length above 1 means a member is already
    // there and a comma is due. Keys are not escaped and must hold no quote or backslash.
    out_ += out_.size() > 1 ? ",\"" : "\"";
    out_ += key;
    out_ += "\":";
  }
  std::string out_ = "{";
};

// The object has one of three shapes: name and found alone for a missing file, with found_as and
// the DOS error for one that cannot be opened, or with the sizes for one that was read. It is
// never empty, which the callers that add members to it rely on.
std::string JsonFile(const Text& name, const NamedFile& file) {
  JsonObject o;
  o.Str("name", name).Bool("found", !file.found_as.empty());
  if (!file.found_as.empty() && file.open_error != 0) {
    o.Str("found_as", file.found_as).Num("open_error", file.open_error);
  } else if (!file.found_as.empty()) {
    o.Str("found_as", file.found_as)
        .Num("bytes", static_cast<int64_t>(file.bytes))
        .Num("lines", file.lines);
    o.Bool("whole", file.whole).Bool("at_ceiling", file.at_ceiling);
  }
  return o.Done();
}

// Whether the disk's description was read: then its fields and files are told.
bool Described(const DiskReport& r) {
  return r.opened && !r.diskid.found_as.empty() && r.diskid.open_error == 0;
}

}  // namespace

std::string FormatText(const DiskReport& r) {
  std::string out = HostText(r.disk) + ": " + Counts(r) + "\n";
  // A disk that could not be opened gets only the heading line and its findings.
  if (r.opened) out += FileLine("DISKID.QVD", "", r.diskid, "");
  if (Described(r)) {
    const DiskInfo& d = r.info;
    const std::pair<const char*, const Text*> fields[] = {
        {"heading 1", &d.Heading1}, {"heading 2", &d.Heading2}, {"heading 3", &d.Heading3},
        {"README", &d.ReadmeName},  {"start", &d.StartCommand}, {"manual", &d.ManualName}};
    for (const auto& [label, text] : fields) {
      char head[24];
      std::snprintf(head, sizeof head, "    %-10s ", label);
      out += head + std::string("\"") + Cp437ToUtf8(*text) + "\"\n";
    }
    // The block leaves out a README the disk says it does not have, while FormatJson writes its
    // "readme" object either way.
    if (d.ReadmeName != NoReadme) {
      out += FileLine("README", d.ReadmeName, r.readme,
                      "; the viewer holds " + std::to_string(r.readme_lines_held));
    }
    if (!d.StartCommand.empty()) {
      out +=
          "  start       " + Cp437ToUtf8(d.StartCommand) +
          (r.start_found_as.empty() ? ": no program found\n" : ": runs " + r.start_found_as + "\n");
    }
    // The same holds for a manual the menu never goes to the disk for: no line here, but an object
    // in the JSON.
    if (r.manual.looked_for) {
      out += FileLine("manual", d.ManualName, r.manual,
                      "; prints " + Plural(r.manual_pages, "page", "pages") + ", " +
                          Plural(r.manual_condensed, "line", "lines") + " condensed, " +
                          Plural(static_cast<int64_t>(r.manual_bytes_sent), "byte", "bytes") +
                          " sent");
    }
  }
  for (const Finding& f : r.findings) {
    if (!r.Shown(f.level)) continue;
    char head[32];
    // The widths line up the messages, and they take 23 characters, which fits `head`. A longer
    // subject would be cut by snprintf, not overflow.
    std::snprintf(head, sizeof head, "  %-8s %-11s ", LevelName(f.level), f.subject.c_str());
    // Only findings on "disk" carry the host's text; the others are in code page 437 and need
    // converting.
    out += head + (f.subject == "disk" ? HostText(f.message) : Cp437ToUtf8(f.message)) + "\n";
  }
  return out;
}

std::string FormatJson(const DiskReport& r) {
  JsonObject o;
  o.HostStr("disk", r.disk).Bool("opened", r.opened);
  if (!r.opened) o.HostStr("open_error", r.open_error);
  if (r.opened) {
    const DiskInfo& d = r.info;
    o.Raw("diskid", JsonFile("DISKID.QVD", r.diskid));
    if (Described(r)) {
      o.Raw("fields", JsonObject()
                          .Str("heading1", d.Heading1)
                          .Str("heading2", d.Heading2)
                          .Str("heading3", d.Heading3)
                          .Str("readme", d.ReadmeName)
                          .Str("start", d.StartCommand)
                          .Str("manual", d.ManualName)
                          .Done());
      std::string readme = JsonFile(d.ReadmeName, r.readme);
      // Takes off the closing brace so that more members can follow:
      // {"name":"A.TXT","found":false} goes on as ,"lines_held":0,"list_bytes":0}. The leading
      // comma is right because JsonFile always writes at least two members.
      readme.pop_back();
      readme += ",\"lines_held\":" + std::to_string(r.readme_lines_held) +
                ",\"list_bytes\":" + std::to_string(r.readme_list_bytes) + "}";
      o.Raw("readme", readme);
      o.Raw("start", JsonObject()
                         .Str("command", d.StartCommand)
                         .Bool("found", !r.start_found_as.empty())
                         .Str("found_as", r.start_found_as)
                         .Done());
      std::string manual = JsonFile(d.ManualName, r.manual);
      manual.pop_back();
      manual += ",\"pages\":" + std::to_string(r.manual_pages) +
                ",\"condensed_lines\":" + std::to_string(r.manual_condensed) +
                ",\"bytes_sent\":" + std::to_string(r.manual_bytes_sent) + "}";
      o.Raw("manual", manual);
    }
  }
  std::string findings = "[";
  for (const Finding& f : r.findings) {
    if (!r.Shown(f.level)) continue;
    // The comma hangs on what was written, not on the position in the list, so hidden findings
    // ahead of the first listed one leave no stray comma.
    if (findings.size() > 1) findings += ",";
    JsonObject finding;
    finding.Str("level", LevelName(f.level)).Str("code", f.code).Str("subject", f.subject);
    if (f.subject == "disk") {
      finding.HostStr("message", f.message);
    } else {
      finding.Str("message", f.message);
    }
    findings += finding.Done();
  }
  o.Raw("findings", findings + "]");
  // These totals include the findings left out above, so they can exceed the length of the array.
  o.Num("errors", r.Count(Level::Error))
      .Num("warnings", r.Count(Level::Warning))
      .Num("notes", r.Count(Level::Note));
  // The only line break in the result, so each report takes exactly one line and several can be
  // written one after another.
  return o.Done() + "\n";
}

}  // namespace qvd
