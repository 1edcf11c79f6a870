#pragma once

#include <string_view>

namespace GameDll {

// One field of a table row: read-only characters, never trimmed. It points into the text of the
// table that stores its row (a quoted field is unescaped in place in that text), so it is valid for
// as long as that table is held.
using FieldView = std::string_view;

}  // namespace GameDll
