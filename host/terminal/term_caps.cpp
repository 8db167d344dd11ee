// The terminal's capabilities, read from terminfo.
#include "host/terminal/term_caps.h"

#include <string_view>
#include <unordered_map>

#include <curses.h>
#include <term.h>

namespace qvd {

namespace {

// tigetstr answers null for a capability the terminal lacks and (char*)-1 for a name that is no
// string capability; both become an empty string here.
std::string Cap(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return WithoutPadding(value);
}

bool Flag(const char* name) { return tigetflag(name) > 0; }

// tigetnum gives negative values for an absent or non-numeric capability, so these read as 0, the
// same as a true zero.
int Number(const char* name) {
  const int value = tigetnum(name);
  return value > 0 ? value : 0;
}

}  // namespace

std::string WithoutPadding(std::string text) {
  for (std::size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    const std::size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    text.erase(at, end - at + 1);
  }
  return text;
}

// Example: "\033[%i%p1%d;%p2%dH" with a = 4, b = 9 gives "\033[5;10H", since %i raises both
// numbers before they are printed.
bool WithPlainParams(std::string_view cap, int a, int b, std::string& out) {
  std::string text;
  int params[2] = {a, b};
  for (std::size_t at = 0; at < cap.size(); ++at) {
    if (cap[at] != '%') {
      text += cap[at];
      continue;
    }
    // `rest` begins after the '%'. Each branch adds the characters it used from there, and the
    // loop's ++at steps past the '%' itself: 4 for "p1%d".
    const std::string_view rest = cap.substr(at + 1);
    if (rest.starts_with('%')) {
      text += '%';
      at += 1;
    } else if (rest.starts_with('i')) {
      ++params[0];
      ++params[1];
      at += 1;
    } else if (rest.size() >= 4 && rest[0] == 'p' && (rest[1] == '1' || rest[1] == '2') &&
               rest.substr(2, 2) == "%d") {
      text += std::to_string(params[rest[1] - '1']);
      at += 4;
    } else {
      return false;
    }
  }
  out = WithoutPadding(std::move(text));
  return true;
}

std::string WithParams(const std::string& cap, int a, int b) {
  if (cap.empty()) return {};
  std::string plain;
  if (WithPlainParams(cap, a, b, plain)) return plain;
  // Conditionals, arithmetic and other printing formats end up here. The result lies in a buffer
  // of ncurses, so it is copied at once.
  const char* text = tiparm(cap.c_str(), a, b);
  return text ? WithoutPadding(text) : "";
}

TermCaps TermCaps::FromTerminfo() {
  TermCaps c;
  c.cup = Cap("cup");
  c.vpa = Cap("vpa");
  c.hpa = Cap("hpa");
  c.cuf = Cap("cuf");
  c.cub = Cap("cub");
  c.cr = Cap("cr");
  c.home = Cap("home");
  c.csr = Cap("csr");
  c.ind = Cap("ind");
  c.indn = Cap("indn");
  c.ri = Cap("ri");
  c.rin = Cap("rin");
  c.el = Cap("el");
  c.ech = Cap("ech");
  c.clear = Cap("clear");
  c.sgr0 = Cap("sgr0");
  c.bold = Cap("bold");
  c.blink = Cap("blink");
  c.rev = Cap("rev");
  c.smul = Cap("smul");
  c.setaf = Cap("setaf");
  c.setab = Cap("setab");
  c.smacs = Cap("smacs");
  c.rmacs = Cap("rmacs");
  c.civis = Cap("civis");
  c.cnorm = Cap("cnorm");
  c.bel = Cap("bel");
  c.u9 = Cap("u9");
  c.bce = Flag("bce");
  c.am = Flag("am");
  c.xenl = Flag("xenl");
  c.hc = Flag("hc");
  c.line_drawing = !Cap("acsc").empty();
  c.colours = Number("colors");
  return c;
}

// Read from the loaded description: asking the key tree for every code
// (keybound) takes a millisecond at the start, and so does keyname for each
// code beyond KEY_MAX (it asks keybound too): its answer, the first extended
// capability holding the code's bytes, is found here from one pass.
std::vector<TermKeyString> TermKeyStrings() {
  std::vector<TermKeyString> keys;
  const auto* type = reinterpret_cast<const TERMTYPE*>(cur_term);
  if (type == nullptr) return keys;
  // Extended strings sit at the end of Strings: with 420 strings, 6 of them extended, the first is
  // at index 414.
  const int first_extended = type->num_Strings - type->ext_Strings;
  auto valid = [](const char* bytes) {
    return bytes != nullptr && bytes != reinterpret_cast<const char*>(-1);
  };
  auto extended_name = [type, first_extended](int i) {
    // ext_Names lists the names of the extended booleans, then numbers, then strings, so both
    // counts are skipped first.
    return type->ext_Names[type->ext_Booleans + type->ext_Numbers + i - first_extended];
  };
  // The views point into the loaded description, which must stay loaded while the map is used.
  // emplace keeps the earlier name when bytes repeat.
  std::unordered_map<std::string_view, const char*> first_named;
  for (int i = first_extended; i < type->num_Strings; ++i) {
    if (valid(type->Strings[i])) first_named.emplace(type->Strings[i], extended_name(i));
  }
  for (int i = 0; i < type->num_Strings; ++i) {
    const char* bytes = type->Strings[i];
    if (!valid(bytes) || bytes[0] == '\0') continue;
    const char* name =
        i < first_extended ? (i < STRCOUNT ? strnames[i] : nullptr) : extended_name(i);
    if (name == nullptr || name[0] != 'k') continue;
    // key_defined gives 0 for bytes bound to no key and -1 for bytes that are a prefix of a longer
    // key string; neither yields a usable code.
    const int code = key_defined(bytes);
    if (code <= 0) continue;
    std::string code_name;
    if (code > KEY_MAX) {
      const auto named = first_named.find(bytes);
      if (named != first_named.end()) code_name = named->second;
    }
    keys.push_back(TermKeyString{bytes, code, std::move(code_name)});
  }
  return keys;
}

}  // namespace qvd
