#pragma once
// Strict JSON reading into typed records and canonical JSON writing.
//
// Reading: exactly one value; members are matched to fields exactly first, then without
// regard to ASCII letter case; of duplicate members the later wins; unknown members are
// refused unless the options allow them; null leaves a field as it is (lists and optionals
// become empty); a fixed-size array takes the elements present and zeroes the rest;
// numbers must fit the field's type (an integer field takes only integer literals).
// Syntax is checked for the whole value before any type error is reported, and nesting
// deeper than the cap fails instead of exhausting the stack.
//
// Writing: record members in declaration order, map keys sorted (integer keys sorted as
// text), members marked OmitEmpty left out when empty, "<", ">", "&", U+2028 and U+2029
// escaped, invalid UTF-8 written as U+FFFD, numbers in their shortest round-trip form
// (plain from 1e-6 up to 1e21, exponent form such as 1e-7 outside).
//
// A record declares its fields with a static jsonFields() returning a tuple of field()s.
// An empty std::vector is written as [], a std::optional without value as null; use
// std::optional<std::vector<T>> for a list that must be written as null when absent and
// must tell null from [] when read.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.h"

namespace kubra::base::json {

inline constexpr int kDefaultMaxDepth = 1000;

// ---------------------------------------------------------------------------------------
// Field descriptors

enum FieldFlags : unsigned { Required = 0, OmitEmpty = 1 };

template <typename C, typename M>
struct Field {
    std::string_view name;
    M C::*member;
    unsigned flags;
};

template <typename C, typename M>
constexpr Field<C, M> field(std::string_view name, M C::*member, unsigned flags = 0) {
    return {name, member, flags};
}

template <typename T>
concept Record = requires { T::jsonFields(); };

// ---------------------------------------------------------------------------------------
// A dynamic JSON value, for documents without a fixed shape. Numbers keep their text, so
// large integers pass through unchanged; object members keep their order.

class Value {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Value() = default;
    static Value boolean(bool b);
    static Value number(std::string text);
    static Value integer(int64_t v);
    static Value real(double v);
    static Value string(std::string s);
    static Value array(std::vector<Value> items = {});
    static Value object(std::vector<std::pair<std::string, Value>> members = {});

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool asBool() const { return bool_; }
    const std::string& text() const { return text_; }  // number text or string content
    std::optional<int64_t> asInt() const;
    std::optional<double> asDouble() const;
    const std::vector<Value>& items() const { return items_; }
    std::vector<Value>& items() { return items_; }
    const std::vector<std::pair<std::string, Value>>& members() const { return members_; }
    std::vector<std::pair<std::string, Value>>& members() { return members_; }
    // The member with the name (the last one of duplicates), or nullptr.
    const Value* find(std::string_view name) const;
    // Sets a member, replacing one of the same name.
    void set(std::string name, Value v);

    friend bool operator==(const Value&, const Value&) = default;

private:
    Kind kind_ = Kind::Null;
    bool bool_ = false;
    std::string text_;
    std::vector<Value> items_;
    std::vector<std::pair<std::string, Value>> members_;
};

// ---------------------------------------------------------------------------------------
// Reading

struct DecodeOptions {
    bool allowUnknownMembers = false;
    int maxDepth = kDefaultMaxDepth;
};

class Decoder {
public:
    Decoder(std::string_view input, const DecodeOptions& opts) : in_(input), opts_(opts) {}

    // Reads one value into out; the caller checks what follows with atEnd().
    template <typename T>
    Result<void> readValue(T& out);
    // True when only blank space is left.
    bool atEnd();

    // --- the pieces that read() overloads use; a custom type may use them too.
    enum class Token { Null, Bool, Number, String, Array, Object, End, Invalid };
    Token peek();
    // Each consumes one token of the kind peek() reported.
    void readNull();
    bool readBool();
    std::string_view readNumber();     // the literal's text
    void readString(std::string& out);
    bool beginArray();                 // consumes '['; false on a syntax error
    bool nextItem();                   // true when another item follows
    bool beginObject();
    bool nextMember(std::string_view& key, std::string& scratch);  // reads `"key":`
    void skipValue();

    bool failed() const { return syntaxFailed_; }
    // A type error: the first one is kept, reading goes on so that syntax is still checked.
    void typeError(std::string_view jsonKind, std::string_view typeName);
    void numberError(std::string_view literal, std::string_view typeName);
    void unknownMember(std::string_view key);
    // A failure reported by a custom type's reader; kept like a type error (the first wins).
    void customError(Error e);
    bool allowUnknown() const { return opts_.allowUnknownMembers; }
    void pushField(std::string_view name) { path_.push_back(name); }
    void popField() { path_.pop_back(); }
    bool enter();  // one level deeper; false (with an error) beyond the depth cap
    void leave() { --depth_; }
    Result<void> result();
    std::string_view tokenKindName(Token t);

private:
    void syntaxError(std::string message);
    void skipBlank();
    std::string fieldPath() const;

    std::string_view in_;
    size_t pos_ = 0;
    DecodeOptions opts_;
    int depth_ = 0;
    bool syntaxFailed_ = false;
    std::optional<Error> syntax_;
    std::optional<Error> semantic_;
    std::vector<std::string_view> path_;
    struct Level {
        bool first;
        bool object;
    };
    std::vector<Level> levels_;
};

// Reads exactly one JSON value; anything but blank space after it fails with
// "expected one JSON value".
template <typename T>
Result<void> DecodeOne(std::string_view input, T& out, const DecodeOptions& opts = {});

Result<Value> Parse(std::string_view input, const DecodeOptions& opts = {});

// ---------------------------------------------------------------------------------------
// Writing

class Writer {
public:
    void null() { sep(); out_ += "null"; }
    void boolean(bool b) { sep(); out_ += b ? "true" : "false"; }
    void integer(int64_t v);
    void uinteger(uint64_t v);
    // NaN and infinities cannot be written; they give an error at the end.
    void number(double v);
    void number32(float v);
    void rawNumber(std::string_view text) { sep(); out_ += text; }
    void string(std::string_view s);
    void beginObject() { sep(); out_ += '{'; first_ = true; }
    void endObject() { out_ += '}'; first_ = false; }
    void key(std::string_view k) { string(k); out_ += ':'; first_ = true; }
    void beginArray() { sep(); out_ += '['; first_ = true; }
    void endArray() { out_ += ']'; first_ = false; }

    template <typename T>
    void write(const T& v);

    std::string& buffer() { return out_; }
    Result<std::string> finish();

private:
    void sep() {
        if (!first_) out_ += ',';
        first_ = false;
    }
    std::string out_;
    bool first_ = true;
    std::optional<Error> err_;
};

// Appends a JSON string literal with the escaping described above.
void AppendQuoted(std::string& out, std::string_view s);
// Appends the shortest round-trip text of a number (64- or 32-bit), as described above.
// Returns false for NaN and infinities.
bool AppendNumber(std::string& out, double v, bool float32 = false);

template <typename T>
Result<std::string> Encode(const T& v);
// Encode, then lay out with the indent string per level (empty containers stay "[]", "{}").
template <typename T>
Result<std::string> EncodeIndent(const T& v, std::string_view indent = "  ");
// Lays out compact JSON with the indent string per level.
std::string Indent(std::string_view compact, std::string_view indent);

// ---------------------------------------------------------------------------------------
// Implementation of the templates

namespace detail {

template <typename T> struct isVector : std::false_type {};
template <typename T, typename A> struct isVector<std::vector<T, A>> : std::true_type {};
template <typename T> struct isOptional : std::false_type {};
template <typename T> struct isOptional<std::optional<T>> : std::true_type {};
template <typename T> struct isArray : std::false_type {};
template <typename T, size_t N> struct isArray<std::array<T, N>> : std::true_type {};
template <typename T> struct isMap : std::false_type {};
template <typename K, typename V, typename C, typename A> struct isMap<std::map<K, V, C, A>> : std::true_type {};

template <typename T>
constexpr std::string_view typeName() {
    if constexpr (std::is_same_v<T, bool>) return "bool";
    else if constexpr (std::is_same_v<T, int8_t>) return "int8";
    else if constexpr (std::is_same_v<T, int16_t>) return "int16";
    else if constexpr (std::is_same_v<T, int32_t>) return "int32";
    else if constexpr (std::is_same_v<T, int64_t>) return "int64";
    else if constexpr (std::is_same_v<T, uint8_t>) return "uint8";
    else if constexpr (std::is_same_v<T, uint16_t>) return "uint16";
    else if constexpr (std::is_same_v<T, uint32_t>) return "uint32";
    else if constexpr (std::is_same_v<T, uint64_t>) return "uint64";
    else if constexpr (std::is_same_v<T, float>) return "float32";
    else if constexpr (std::is_same_v<T, double>) return "float64";
    else if constexpr (std::is_same_v<T, std::string>) return "string";
    else if constexpr (isVector<T>::value || isArray<T>::value) return "array";
    else if constexpr (isMap<T>::value) return "map";
    else return "object";
}

bool parseInt(std::string_view lit, int64_t& out);
bool parseUint(std::string_view lit, uint64_t& out);
bool parseDouble(std::string_view lit, double& out);
bool equalFold(std::string_view a, std::string_view b);

}  // namespace detail

// Custom types provide jsonRead(Decoder&, T&) and jsonWrite(Writer&, const T&) found by
// argument-dependent lookup.
template <typename T>
concept CustomJSON = requires(Decoder& d, Writer& w, T& t, const T& ct) {
    jsonRead(d, t);
    jsonWrite(w, ct);
};

template <typename T>
void read(Decoder& d, T& out);
void readDynamic(Decoder& d, Value& out);

namespace detail {

template <typename T>
void readInteger(Decoder& d, T& out) {
    const auto tok = d.peek();
    if (tok == Decoder::Token::Null) return d.readNull();
    if (tok != Decoder::Token::Number) {
        d.typeError(d.tokenKindName(tok), typeName<T>());
        return d.skipValue();
    }
    const std::string_view lit = d.readNumber();
    if constexpr (std::is_signed_v<T>) {
        int64_t v = 0;
        if (!parseInt(lit, v) || v < int64_t(std::numeric_limits<T>::min()) || v > int64_t(std::numeric_limits<T>::max()))
            return d.numberError(lit, typeName<T>());
        out = T(v);
    } else {
        uint64_t v = 0;
        if (!parseUint(lit, v) || v > uint64_t(std::numeric_limits<T>::max())) return d.numberError(lit, typeName<T>());
        out = T(v);
    }
}

template <typename T>
void readRecord(Decoder& d, T& out) {
    const auto tok = d.peek();
    if (tok == Decoder::Token::Null) return d.readNull();
    if (tok != Decoder::Token::Object) {
        d.typeError(d.tokenKindName(tok), "object");
        return d.skipValue();
    }
    if (!d.enter()) return;
    if (!d.beginObject()) return d.leave();
    static constexpr auto fields = T::jsonFields();
    std::string_view key;
    std::string scratch;
    while (d.nextMember(key, scratch)) {
        bool found = false;
        auto tryExact = [&](const auto& f) {
            if (found || f.name != key) return;
            found = true;
            d.pushField(f.name);
            read(d, out.*(f.member));
            d.popField();
        };
        std::apply([&](const auto&... f) { (tryExact(f), ...); }, fields);
        if (!found) {
            auto tryFold = [&](const auto& f) {
                if (found || !equalFold(f.name, key)) return;
                found = true;
                d.pushField(f.name);
                read(d, out.*(f.member));
                d.popField();
            };
            std::apply([&](const auto&... f) { (tryFold(f), ...); }, fields);
        }
        if (!found) {
            if (!d.allowUnknown()) d.unknownMember(key);
            d.skipValue();
        }
        if (d.failed()) break;
    }
    d.leave();
}

}  // namespace detail

template <typename T>
void read(Decoder& d, T& out) {
    using D = Decoder::Token;
    if (d.failed()) return;
    if constexpr (CustomJSON<T>) {
        jsonRead(d, out);
    } else if constexpr (std::is_same_v<T, Value>) {
        readDynamic(d, out);
    } else if constexpr (Record<T>) {
        detail::readRecord(d, out);
    } else if constexpr (std::is_same_v<T, bool>) {
        const auto tok = d.peek();
        if (tok == D::Null) return d.readNull();
        if (tok != D::Bool) {
            d.typeError(d.tokenKindName(tok), "bool");
            return d.skipValue();
        }
        out = d.readBool();
    } else if constexpr (std::is_integral_v<T>) {
        detail::readInteger(d, out);
    } else if constexpr (std::is_floating_point_v<T>) {
        const auto tok = d.peek();
        if (tok == D::Null) return d.readNull();
        if (tok != D::Number) {
            d.typeError(d.tokenKindName(tok), detail::typeName<T>());
            return d.skipValue();
        }
        const std::string_view lit = d.readNumber();
        double v = 0;
        if (!detail::parseDouble(lit, v)) return d.numberError(lit, detail::typeName<T>());
        if constexpr (std::is_same_v<T, float>) {
            if (std::abs(v) > double(std::numeric_limits<float>::max())) return d.numberError(lit, "float32");
        }
        out = T(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        const auto tok = d.peek();
        if (tok == D::Null) return d.readNull();
        if (tok != D::String) {
            d.typeError(d.tokenKindName(tok), "string");
            return d.skipValue();
        }
        d.readString(out);
    } else if constexpr (detail::isOptional<T>::value) {
        if (d.peek() == D::Null) {
            out.reset();
            return d.readNull();
        }
        if (!out) out.emplace();
        read(d, *out);
    } else if constexpr (detail::isVector<T>::value) {
        const auto tok = d.peek();
        if (tok == D::Null) {
            out.clear();
            return d.readNull();
        }
        if (tok != D::Array) {
            d.typeError(d.tokenKindName(tok), "array");
            return d.skipValue();
        }
        out.clear();
        if (!d.enter()) return;
        if (!d.beginArray()) return d.leave();
        while (d.nextItem()) {
            out.emplace_back();
            read(d, out.back());
            if (d.failed()) break;
        }
        d.leave();
    } else if constexpr (detail::isArray<T>::value) {
        const auto tok = d.peek();
        if (tok == D::Null) return d.readNull();
        if (tok != D::Array) {
            d.typeError(d.tokenKindName(tok), "array");
            return d.skipValue();
        }
        if (!d.enter()) return;
        if (!d.beginArray()) return d.leave();
        size_t i = 0;
        while (d.nextItem()) {
            if (i < out.size()) read(d, out[i]);
            else d.skipValue();
            ++i;
            if (d.failed()) break;
        }
        for (; i < out.size(); ++i) out[i] = typename T::value_type{};
        d.leave();
    } else if constexpr (detail::isMap<T>::value) {
        using K = typename T::key_type;
        const auto tok = d.peek();
        if (tok == D::Null) {
            out.clear();
            return d.readNull();
        }
        if (tok != D::Object) {
            d.typeError(d.tokenKindName(tok), "map");
            return d.skipValue();
        }
        if (!d.enter()) return;
        if (!d.beginObject()) return d.leave();
        std::string_view key;
        std::string scratch;
        while (d.nextMember(key, scratch)) {
            if constexpr (std::is_same_v<K, std::string>) {
                read(d, out[std::string(key)]);
            } else {
                static_assert(std::is_integral_v<K>, "map keys are strings or integers");
                int64_t k = 0;
                if (!detail::parseInt(key, k) || k < int64_t(std::numeric_limits<K>::min()) ||
                    (std::is_signed_v<K> && k > int64_t(std::numeric_limits<K>::max()))) {
                    d.numberError(key, detail::typeName<K>());
                    d.skipValue();
                } else {
                    read(d, out[K(k)]);
                }
            }
            if (d.failed()) break;
        }
        d.leave();
    } else {
        static_assert(sizeof(T) == 0, "type cannot be read from JSON");
    }
}

template <typename T>
Result<void> Decoder::readValue(T& out) {
    read(*this, out);
    return result();
}

template <typename T>
Result<void> DecodeOne(std::string_view input, T& out, const DecodeOptions& opts) {
    Decoder d(input, opts);
    TRY(d.readValue(out));
    if (!d.atEnd()) return Error("expected one JSON value");
    return {};
}

// --- writing

template <typename T>
bool isEmptyValue(const T& v) {
    if constexpr (std::is_same_v<T, bool>) return !v;
    else if constexpr (std::is_arithmetic_v<T>) return v == T{};
    else if constexpr (std::is_same_v<T, std::string>) return v.empty();
    else if constexpr (detail::isOptional<T>::value) return !v.has_value();
    else if constexpr (detail::isVector<T>::value || detail::isMap<T>::value) return v.empty();
    else if constexpr (detail::isArray<T>::value) return std::tuple_size_v<T> == 0;
    else if constexpr (std::is_same_v<T, Value>) return v.isNull();
    else return false;
}

void writeDynamic(Writer& w, const Value& v);

template <typename T>
void Writer::write(const T& v) {
    if constexpr (CustomJSON<T>) {
        jsonWrite(*this, v);
    } else if constexpr (std::is_same_v<T, Value>) {
        writeDynamic(*this, v);
    } else if constexpr (Record<T>) {
        beginObject();
        static constexpr auto fields = T::jsonFields();
        std::apply([&](const auto&... f) {
            auto one = [&](const auto& fd) {
                const auto& m = v.*(fd.member);
                if ((fd.flags & OmitEmpty) && isEmptyValue(m)) return;
                key(fd.name);
                write(m);
            };
            (one(f), ...);
        }, fields);
        endObject();
    } else if constexpr (std::is_same_v<T, bool>) {
        boolean(v);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        integer(int64_t(v));
    } else if constexpr (std::is_integral_v<T>) {
        uinteger(uint64_t(v));
    } else if constexpr (std::is_same_v<T, float>) {
        number32(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        number(double(v));
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
        string(v);
    } else if constexpr (detail::isOptional<T>::value) {
        if (v) write(*v);
        else null();
    } else if constexpr (detail::isVector<T>::value || detail::isArray<T>::value) {
        beginArray();
        for (const auto& item : v) write(item);
        endArray();
    } else if constexpr (detail::isMap<T>::value) {
        using K = typename T::key_type;
        beginObject();
        if constexpr (std::is_same_v<K, std::string>) {
            for (const auto& [k, item] : v) {
                key(k);
                write(item);
            }
        } else {
            // Integer keys are written as text and sorted as text.
            std::vector<std::pair<std::string, const typename T::mapped_type*>> keyed;
            keyed.reserve(v.size());
            for (const auto& [k, item] : v) keyed.emplace_back(std::to_string(k), &item);
            std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [k, item] : keyed) {
                key(k);
                write(*item);
            }
        }
        endObject();
    } else {
        static_assert(sizeof(T) == 0, "type cannot be written as JSON");
    }
}

template <typename T>
Result<std::string> Encode(const T& v) {
    Writer w;
    w.write(v);
    return w.finish();
}

template <typename T>
Result<std::string> EncodeIndent(const T& v, std::string_view indent) {
    auto compact = TRY(Encode(v));
    return Indent(compact, indent);
}

}  // namespace kubra::base::json
