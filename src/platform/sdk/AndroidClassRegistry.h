#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

// The Android-side classes the application can reach, by their full name
// ("com.tollvarin.PlatformBridge"). On a device these live in the application's Android part;
// here the player and the tests register what stands in for them. Process-wide, like the classes
// of a running application; Reset() empties it between tests. Main thread only.
class AndroidClassRegistry {
public:
    // A static method: one text in, one text out. An exception it throws stands for an exception
    // raised on the Android side and reaches the caller unchanged.
    using StaticMethod = std::function<std::string(const std::string&)>;

    struct Class {
        std::string name;
        // Runs for every new instance; throwing refuses the instance. Absent: always succeeds.
        std::function<void()> construct;
        std::unordered_map<std::string, StaticMethod> staticMethods;
    };

    static AndroidClassRegistry& Instance();

    // Throws engine::Exception when a class of that name is registered already.
    void Register(Class androidClass);
    // Null when no class has that name. Instances made earlier keep their class alive.
    std::shared_ptr<const Class> Find(std::string_view name) const;
    void Reset();

private:
    std::unordered_map<std::string, std::shared_ptr<const Class>> m_classes;
};

}  // namespace engine
