// The extra key table: Home, End, the arrows and the page keys as other terminals send them.
#include "host/terminal/extra_keys.h"

#include <curses.h>

namespace qvd {

namespace {

struct ExtraKey {
  const char* sequence;
  int code;
};
constexpr ExtraKey ExtraKeys[] = {
    {"\033[1~", KEY_HOME},  {"\033[7~", KEY_HOME},  {"\033[H", KEY_HOME}, {"\033OH", KEY_HOME},
    {"\033[4~", KEY_END},   {"\033[8~", KEY_END},   {"\033[F", KEY_END},  {"\033OF", KEY_END},
    {"\033[A", KEY_UP},     {"\033OA", KEY_UP},     {"\033[B", KEY_DOWN}, {"\033OB", KEY_DOWN},
    {"\033[C", KEY_RIGHT},  {"\033OC", KEY_RIGHT},  {"\033[D", KEY_LEFT}, {"\033OD", KEY_LEFT},
    {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE}, {"\033[2~", KEY_IC},  {"\033[3~", KEY_DC},
};

}  // namespace

void DefineExtraKeys() {
  for (const ExtraKey& key : ExtraKeys) {
    if (key_defined(key.sequence) == 0) define_key(key.sequence, key.code);
  }
}

}  // namespace qvd
