/*
 * Turns the version configuration from stream text into a record and back into a file, and builds
 * the addresses that depend on a CDN. Reading goes through RecordReader, which hands FromJson the
 * parsed object; writing goes from ToJson through RecordWriter to the durable file write. Reading
 * and address building report failure by throwing, while Write turns exceptions into a Failure.
 */
#include "records/VersionConfig.h"

#include <iterator>
#include <stdexcept>

#include "platform/files/DurableFile.h"
#include "records/RecordWriter.h"

namespace PatchCommon {

namespace {

// A "/" between the parts unless the left one already ends with one; an empty part adds nothing.
std::string JoinPath(std::string left, std::string_view right) {
    // "cdn" and "1.0" give "cdn/1.0"; so do "cdn/" and "1.0".
    if (!left.empty() && !right.empty() && !left.ends_with('/')) {
        left += '/';
    }
    return left.append(right);
}

}  // namespace

VersionConfig VersionConfig::ReadFrom(std::istream& sr, const std::string& source) {
    const std::string text{std::istreambuf_iterator<char>(sr), std::istreambuf_iterator<char>()};
    if (sr.bad()) {
        throw VersionRecordError(source + ": cannot be read");
    }
    return RecordReader::Read<VersionConfig>(text, source);
}

engine::Outcome<> VersionConfig::Write(const std::filesystem::path& filePath) const noexcept {
    try {
        // The whole text is built before the file is touched, so a string that is not UTF-8 fails
        // here and leaves the old file as it was.
        const std::string text = RecordWriter::Text(ToJson());
        engine::DurableFile::Write(filePath, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        return engine::Success();
    } catch (const engine::Exception& error) {
        return engine::Failure{error.what()};  // names the file already
    } catch (const std::exception& error) {
        return engine::Failure{"cannot write " + filePath.string() + ": " + error.what()};
    }
}

std::string VersionConfig::GetPatchUrl(int32_t cdnIndex, std::string_view applicationVersion) const {
    // With two CDNs, 0 and 1 pass while -1 and 2 throw; an empty list refuses every index.
    if (cdnIndex < 0 || static_cast<size_t>(cdnIndex) >= cdns.size()) {
        throw std::out_of_range("VersionConfig: CDN index " + std::to_string(cdnIndex) + " is outside the " +
                                std::to_string(cdns.size()) + " CDNs of the configuration");
    }
    return JoinPath(cdns[static_cast<size_t>(cdnIndex)].patchUrl, applicationVersion);
}

std::string VersionConfig::GetVersionConfigUrl(int32_t cdnIndex, std::string_view applicationVersion) const {
    return JoinPath(GetPatchUrl(cdnIndex, applicationVersion), "versionconfig.json");
}

VersionConfig VersionConfig::FromJson(const RecordReader& reader) {
    // The values fill the struct by position, so their order must follow the member declarations.
    return {reader.Required<int32_t>("resVersion"),
            reader.Optional<std::vector<Server>>("servers", {}),
            reader.Required<std::vector<CDN>>("cdns"),
            reader.Optional<int64_t>("fullPatchSize", 0),
            reader.Optional<std::vector<PatchBundleInfo>>("patchFileInfos", {}),
            reader.OptionalSha256("fullPatchSha256")};
}

nlohmann::ordered_json VersionConfig::ToJson() const {
    nlohmann::ordered_json json{{"resVersion", resVersion},
                                {"servers", RecordWriter::List(servers)},
                                {"cdns", RecordWriter::List(cdns)},
                                {"fullPatchSize", fullPatchSize},
                                {"patchFileInfos", RecordWriter::List(patchFileInfos)}};
    // Added last to keep the key in declaration order.
    RecordWriter::AddSha256(json, "fullPatchSha256", fullPatchSha256);
    return json;
}

}  // namespace PatchCommon
