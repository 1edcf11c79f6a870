#pragma once

#include <string_view>

namespace engine {

// Whether `address` is an http:// or https:// address (scheme in any case), the only kind a
// record fetched from the network may send a request to: every other form WebRequest accepts reads
// the local disk.
bool IsWebAddress(std::string_view address);

}  // namespace engine
