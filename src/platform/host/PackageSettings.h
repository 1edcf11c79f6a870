#pragma once

#include <nlohmann/json.hpp>

#include "platform/core/Outcome.h"

namespace engine {

// The rules of the app.json "settings" that parts of keel read, checked once when the package
// loads: a malformed setting then refuses the package with its name, instead of failing in the
// middle of a start, after the game modules have started. The settings and their rules are those
// of docs/update.md ("Settings in app.json"); keys it does not list are the game's own and pass as
// they are. Stateless.
class PackageSettings {
public:
    // Success, or a failure naming the first setting that breaks its rule, and the rule:
    // `setting "KEY" must be ...`.
    static Outcome<> Validate(const nlohmann::json& settings);
};

}  // namespace engine
