/*
 * Gathers assets as named byte entries and packs them into a zip archive in memory. The typed Add
 * methods encode their content and run it through Checked, which decodes it with this writer as
 * the source of other assets; an asset that needs another must therefore be added after it. They
 * all end in the private Add, which guards the names and keeps the order. ToBytes builds the
 * archive from the entries without changing them, and WriteFile puts the same bytes on disk.
 */
#include "publisher/AssetBundleWriter.h"

#include <zip.h>

#include <memory>

#include "platform/assets/AudioClip.h"
#include "platform/assets/AudioType.h"
#include "platform/assets/SceneAsset.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/Texture2D.h"
#include "platform/core/Exception.h"
#include "platform/files/DurableFile.h"

namespace engine {

namespace {

// 2020-01-01 00:00:00 in MS-DOS form: a fixed stamp keeps equal bundles byte for byte equal.
constexpr std::uint16_t kDosTime = 0;
// MS-DOS dates pack years since 1980, month and day: (40 << 9) | (1 << 5) | 1 = 20513.
constexpr std::uint16_t kDosDate = ((2020 - 1980) << 9) | (1 << 5) | 1;

// Gives back one reference; libzip frees the source when the last one is gone.
struct SourceFree {
    void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};
// Drops the archive without writing it, which is what leaving ToBytes by an exception needs.
struct ArchiveDiscard {
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};

[[noreturn]] void Fail(const std::string& what, zip_error_t* error) {
    throw Exception("AssetBundleWriter: " + what + ": " + zip_error_strerror(error));
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Runs the asset type's own decoding, over the assets added before it, so the publisher refuses
// what the game could not load.
template <BundleAsset T>
std::vector<std::uint8_t> Checked(const std::string& name, std::vector<std::uint8_t> bytes,
                                  const AssetSource& added) {
    try {
        // The decoded asset is thrown away; what counts is whether decoding throws.
        DecodeAsset<T>(bytes, added);
    } catch (const std::exception& error) {
        // Decoding errors need not say which asset they concern, so the name is put in front.
        throw Exception("AssetBundleWriter: " + name + ": " + error.what());
    }
    return bytes;
}

// Copies the finished archive out of its memory source: the size comes from the stat, and the
// source must be open before it can be read.
std::vector<std::uint8_t> ReadBack(zip_source_t* source) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(source, &stat) != 0 || zip_source_open(source) != 0) {
        Fail("read back", zip_source_error(source));
    }
    std::vector<std::uint8_t> bytes(stat.size);
    const zip_int64_t read = zip_source_read(source, bytes.data(), bytes.size());
    zip_source_close(source);
    // Covers a short read as well as the -1 of a failed one.
    if (read != static_cast<zip_int64_t>(bytes.size())) {
        Fail("read back", zip_source_error(source));
    }
    return bytes;
}

}  // namespace

AssetBundleWriter& AssetBundleWriter::AddText(std::string name, std::string_view text) {
    return Add(std::move(name), "", Bytes(text), true);
}

AssetBundleWriter& AssetBundleWriter::AddBytes(std::string name, std::span<const std::uint8_t> bytes) {
    return Add(std::move(name), ".bytes", {bytes.begin(), bytes.end()}, true);
}

AssetBundleWriter& AssetBundleWriter::AddPrefab(std::string name, const nlohmann::json& document) {
    // The name is passed on as a copy, not moved: Checked reads it in the same argument list, and
    // the order in which arguments are evaluated is not fixed.
    return Add(name, ".prefab", Checked<SceneAsset>(name, Bytes(document.dump()), *this), true);
}

AssetBundleWriter& AssetBundleWriter::AddScene(std::string name, const nlohmann::json& document) {
    return Add(name, ".scene", Checked<SceneAsset>(name, Bytes(document.dump()), *this), true);
}

AssetBundleWriter& AssetBundleWriter::AddTexture(std::string name, std::vector<std::uint8_t> png) {
    return Add(name, ".png", Checked<Texture2D>(name, std::move(png), *this), false);
}

AssetBundleWriter& AssetBundleWriter::AddAudio(std::string name, std::vector<std::uint8_t> audio) {
    // Sniffed before the bytes are moved into Checked, as the container decides the suffix and
    // whether to deflate.
    const AudioType type = SniffAudioType(audio);
    if (type == AudioType::Unknown) {
        throw Exception("AssetBundleWriter: " + name + ": not WAV, Ogg, MP3 or FLAC audio");
    }
    // Only WAV is worth deflating; the other containers are compressed already.
    return Add(name, AudioTypeSuffix(type), Checked<AudioClip>(name, std::move(audio), *this), type == AudioType::Wav);
}

AssetBundleWriter& AssetBundleWriter::AddMaterial(std::string name, const Material::Data& material) {
    return Add(name, ".mat", Checked<Material>(name, Bytes(Material::Encode(material)), *this), true);
}

AssetBundleWriter& AssetBundleWriter::AddSprite(std::string name, const Sprite::Layout& sprite) {
    return Add(name, ".sprite", Checked<Sprite>(name, Bytes(Sprite::Encode(sprite)), *this), true);
}

AssetBundleWriter& AssetBundleWriter::AddEntry(std::string entryName, std::vector<std::uint8_t> bytes) {
    return Add(std::move(entryName), "", std::move(bytes), true);
}

AssetBundleWriter& AssetBundleWriter::Add(std::string name, std::string_view suffix,
                                          std::vector<std::uint8_t> bytes, bool deflate) {
    // Tested before the suffix is added, since an empty name would otherwise pass as ".png".
    if (name.empty() || name.ends_with('/')) {
        throw Exception("AssetBundleWriter: \"" + name + "\" is not an asset name");
    }
    name += suffix;
    // Names are compared with their suffix: text "a" and prefab "a" can both be added, but text
    // "a.png" collides with texture "a".
    if (!m_names.insert(name).second) {
        throw Exception("AssetBundleWriter: entry " + name + " added twice");
    }
    m_entries.push_back({std::move(name), std::move(bytes), deflate});
    return *this;
}

std::optional<std::vector<std::uint8_t>> AssetBundleWriter::ReadAsset(std::string_view name, AssetKind kind) const {
    // Suffixes are tried in the order AssetSuffixes gives them, so an earlier suffix wins over an
    // entry that was added sooner.
    for (const std::string_view suffix : AssetSuffixes(kind)) {
        const std::string entryName = std::string(name) + std::string(suffix);
        for (const Entry& entry : m_entries) {
            if (entry.name == entryName) {
                return entry.bytes;
            }
        }
    }
    return std::nullopt;
}

std::vector<std::uint8_t> AssetBundleWriter::ToBytes() const {
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) {
        Fail("create buffer", &error);
    }
    // Declared after the buffer and so destroyed before it: on an exception the archive lets go of
    // its reference first, then the buffer drops the last one.
    std::unique_ptr<zip_t, ArchiveDiscard> archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        Fail("open buffer", &error);
    }
    // The archive takes one reference over at open and drops it at close; this one keeps the buffer.
    zip_source_keep(buffer.get());

    for (const Entry& entry : m_entries) {
        // The final 0 leaves the bytes with m_entries. libzip reads them as late as zip_close, so
        // the entries must stay put until then.
        zip_source_t* data = zip_source_buffer(archive.get(), entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index =
            data ? zip_file_add(archive.get(), entry.name.c_str(), data, ZIP_FL_ENC_UTF_8) : zip_int64_t{-1};
        if (index < 0) {
            // A successful zip_file_add takes the source over; after a failure it is still ours to
            // free. Freeing a null source does nothing.
            zip_source_free(data);
            Fail(entry.name, zip_get_error(archive.get()));
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive.get(), at, entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) !=
                0 ||
            zip_file_set_dostime(archive.get(), at, kDosTime, kDosDate, 0) != 0) {
            Fail(entry.name, zip_get_error(archive.get()));
        }
    }
    if (zip_close(archive.get()) != 0) {
        Fail("close", zip_get_error(archive.get()));
    }
    // Without the release, the deleter would discard an archive that no longer exists. After a
    // failed zip_close the archive still exists, and there the deleter is right.
    archive.release();  // zip_close freed it
    return ReadBack(buffer.get());
}

void AssetBundleWriter::WriteFile(const std::filesystem::path& file) const {
    DurableFile::Write(file, ToBytes());
}

}  // namespace engine
