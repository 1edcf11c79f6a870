#pragma once

#include <span>
#include <string_view>

namespace GameDll {

// One field of a table row: read-only characters, never trimmed. It points into text that the
// table storing its row owns (the file's text, or the table's arena for an unescaped quoted
// field), so it is valid for as long as that table is held.
using FieldView = std::string_view;

// One data line cut into fields; field 0 is the key column. The list itself lives in the same
// table arena as the unescaped fields.
using Row = std::span<const FieldView>;

}  // namespace GameDll
