#pragma once

#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "platform/core/Exception.h"
#include "platform/scene/ComponentRegistry.h"

namespace engine {

// A plain struct stored in documents as a JSON object of its fields, by name, each with its own
// codec (so a record may hold numbers, texts, references, asset references, vectors and other
// records). Declared with KEEL_RECORD(Type, field, ...) at namespace scope in the namespace of the
// type, after its definition; a vector of records is then a JSON array of such objects.
//
// Reading a document, a field the object leaves out keeps the value it has; a member that is no
// field of the record, or a value that is not an object, is an error naming the field.
template <class R, class V>
struct RecordField {
    const char* name;
    V R::*member;
};

template <class R, class V>
constexpr RecordField<R, V> MakeRecordField(const char* name, V R::*member) {
    return {name, member};
}

template <class R>
concept DocumentRecord = requires(const R* record) { KeelRecordFields(record); };

template <DocumentRecord R>
struct FieldCodec<R, void> {
    static nlohmann::json Read(const R& record, const ReferenceResolver& resolver) {
        nlohmann::json object = nlohmann::json::object();
        std::apply(
            [&](const auto&... field) {
                ((object[field.name] = FieldCodec<FieldType<decltype(field)>>::Read(record.*field.member, resolver)),
                 ...);
            },
            KeelRecordFields(&record));
        return object;
    }

    static void Write(R& record, const nlohmann::json& json, const ReferenceResolver& resolver) {
        if (!json.is_object()) {
            throw Exception("a record must be a JSON object of its fields, not " + json.dump());
        }
        R read = record;
        for (const auto& [name, value] : json.items()) {
            if (!WriteField(read, name, value, resolver)) {
                throw Exception("the record has no field '" + name + "'");
            }
        }
        record = std::move(read);
    }

private:
    template <class Field>
    using FieldType = std::remove_cvref_t<decltype(std::declval<R&>().*std::declval<Field>().member)>;

    static bool WriteField(R& record, std::string_view name, const nlohmann::json& value,
                           const ReferenceResolver& resolver) {
        return std::apply(
            [&](const auto&... field) {
                return ((field.name == name &&
                         (WriteOne<FieldType<decltype(field)>>(record.*field.member, field.name, value, resolver),
                          true)) ||
                        ...);
            },
            KeelRecordFields(static_cast<const R*>(&record)));
    }

    template <class V>
    static void WriteOne(V& member, const char* name, const nlohmann::json& value, const ReferenceResolver& resolver) {
        try {
            FieldCodec<V>::Write(member, value, resolver);
        } catch (const std::exception& error) {
            throw Exception(DescribeFieldError(name, error));
        }
    }
};

}  // namespace engine

// KEEL_RECORD(Type, field, ...): makes a plain struct a document record (see RecordField).
#define KEEL_RECORD_FIELDS(RecordType, ...) \
    __VA_OPT__(KEEL_COMPONENT_EXPAND(KEEL_RECORD_FIELDS_STEP(RecordType, __VA_ARGS__)))
#define KEEL_RECORD_FIELDS_STEP(RecordType, field, ...)            \
    ::engine::MakeRecordField(#field, &RecordType::field)          \
        __VA_OPT__(, KEEL_RECORD_FIELDS_AGAIN KEEL_COMPONENT_PARENS(RecordType, __VA_ARGS__))
#define KEEL_RECORD_FIELDS_AGAIN() KEEL_RECORD_FIELDS_STEP

#define KEEL_RECORD(RecordType, ...)                                           \
    [[maybe_unused]] inline auto KeelRecordFields(const RecordType*) {         \
        return std::make_tuple(KEEL_RECORD_FIELDS(RecordType, __VA_ARGS__));   \
    }
