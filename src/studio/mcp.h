#pragma once
// The Model Context Protocol as the agent server speaks it: JSON-RPC 2.0 messages, one
// JSON response per request, no sessions. Tools are typed: the argument record gives both
// the input schema sent to assistants and the strict reading of the arguments.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace kubra::studio {

namespace json = base::json;

inline constexpr std::string_view kServerName = "kubra-editor-studio";
inline constexpr std::string_view kServerVersion = "0.2.0";
// The name and version a server gives of itself when a client initializes.
struct serverIdentity {
    std::string Name = std::string(kServerName);
    std::string Version = std::string(kServerVersion);
};

// Newest first; a client asking for another version is answered with the first.
inline constexpr std::array<std::string_view, 4> kProtocolVersions = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                                       "2024-11-05"};

// What one tool call sends back.
struct ToolResult {
    std::vector<json::Value> Content;
    std::optional<json::Value> Structured;
    bool IsError = false;
    // The whole result already written as JSON (what resultJSON gives): sent as it is, and
    // the fields above are not looked at. A tool that answers the same thing again keeps it
    // written instead of writing it anew for every call.
    std::shared_ptr<const std::string> Written;
};

ToolResult toolError(std::string_view message);
// The result as the reply to a tool call carries it.
std::string resultJSON(ToolResult r);
json::Value textContent(std::string text);
json::Value imageContent(std::string_view png);
std::string base64(std::string_view bytes);

// A record may describe its fields to assistants with
//   static constexpr auto jsonNotes() { return std::array{note("key", "text"), ...}; }
struct FieldNote {
    std::string_view name;
    std::string_view text;
};
constexpr FieldNote note(std::string_view name, std::string_view text) { return {name, text}; }

template <typename T>
concept NotedRecord = requires { T::jsonNotes(); };

namespace schema {

template <typename T> struct isOptional : std::false_type {};
template <typename T> struct isOptional<std::optional<T>> : std::true_type {};
template <typename T> struct isVector : std::false_type {};
template <typename T, typename A> struct isVector<std::vector<T, A>> : std::true_type {};
template <typename T> struct isArray : std::false_type {};
template <typename T, size_t N> struct isArray<std::array<T, N>> : std::true_type {};

// A key is optional when its field may be left out when written: marked OmitEmpty.
template <typename F>
constexpr bool optionalField(const F& f) {
    return (f.flags & json::OmitEmpty) != 0;
}

template <typename T>
json::Value of();

template <typename T>
std::string_view noteFor(std::string_view name) {
    if constexpr (NotedRecord<T>) {
        for (const auto& n : T::jsonNotes())
            if (n.name == name) return n.text;
    }
    return {};
}

template <typename T>
json::Value ofRecord() {
    json::Value props = json::Value::object();
    std::vector<json::Value> required;
    std::apply([&](const auto&... f) {
        auto one = [&](const auto& fd) {
            using M = std::remove_cvref_t<decltype(std::declval<T>().*(fd.member))>;
            json::Value s = of<M>();
            if (auto text = noteFor<T>(fd.name); !text.empty()) s.set("description", json::Value::string(std::string(text)));
            props.set(std::string(fd.name), std::move(s));
            if (!optionalField(fd)) required.push_back(json::Value::string(std::string(fd.name)));
        };
        (one(f), ...);
        (void)one;
    }, T::jsonFields());
    json::Value out = json::Value::object();
    out.set("type", json::Value::string("object"));
    out.set("properties", std::move(props));
    if (!required.empty()) out.set("required", json::Value::array(std::move(required)));
    out.set("additionalProperties", json::Value::boolean(false));
    return out;
}

template <typename T>
json::Value of() {
    auto typed = [](const char* name) {
        json::Value v = json::Value::object();
        v.set("type", json::Value::string(name));
        return v;
    };
    if constexpr (isOptional<T>::value) {
        return of<typename T::value_type>();
    } else if constexpr (json::Record<T>) {
        return ofRecord<T>();
    } else if constexpr (std::is_same_v<T, bool>) {
        return typed("boolean");
    } else if constexpr (std::is_integral_v<T>) {
        return typed("integer");
    } else if constexpr (std::is_floating_point_v<T>) {
        return typed("number");
    } else if constexpr (std::is_same_v<T, std::string>) {
        return typed("string");
    } else if constexpr (isVector<T>::value) {
        json::Value v = typed("array");
        v.set("items", of<typename T::value_type>());
        return v;
    } else if constexpr (isArray<T>::value) {
        json::Value v = typed("array");
        v.set("items", of<typename T::value_type>());
        v.set("minItems", json::Value::integer(int64_t(std::tuple_size_v<T>)));
        v.set("maxItems", json::Value::integer(int64_t(std::tuple_size_v<T>)));
        return v;
    } else {
        static_assert(sizeof(T) == 0, "no schema for this type");
    }
}

// The checks of the schema that the strict reader does not make: every required key is
// present, and no key is null.
template <typename T>
base::Result<void> check(const json::Value& v, std::string_view where);

template <typename T>
base::Result<void> checkRecord(const json::Value& v, std::string_view where) {
    if (v.kind() != json::Value::Kind::Object) return base::Error(std::string(where) + " must be an object");
    base::Result<void> r;
    std::apply([&](const auto&... f) {
        auto one = [&](const auto& fd) {
            if (!r) return;
            using M = std::remove_cvref_t<decltype(std::declval<T>().*(fd.member))>;
            const json::Value* m = v.find(fd.name);
            if (!m) {
                if (!optionalField(fd)) r = base::Error("missing required argument \"" + std::string(fd.name) + "\"");
                return;
            }
            r = check<M>(*m, fd.name);
        };
        (one(f), ...);
        (void)one;
    }, T::jsonFields());
    return r;
}

template <typename T>
base::Result<void> check(const json::Value& v, std::string_view where) {
    if (v.isNull()) return base::Error("argument \"" + std::string(where) + "\" must not be null");
    if constexpr (isOptional<T>::value) {
        return check<typename T::value_type>(v, where);
    } else if constexpr (json::Record<T>) {
        return checkRecord<T>(v, where);
    } else if constexpr (isVector<T>::value || isArray<T>::value) {
        if (v.kind() != json::Value::Kind::Array) return base::Error("argument \"" + std::string(where) + "\" must be an array");
        for (const auto& item : v.items()) TRY(check<typename T::value_type>(item, where));
        return {};
    } else {
        return {};
    }
}

}  // namespace schema

// One tool as the server lists and calls it.
struct Tool {
    std::string Name;
    std::string Description;
    json::Value InputSchema;
    std::function<ToolResult(const json::Value& arguments)> Call;
    std::optional<json::Value> OutputSchema;  // the shape of the structured result, when it has one
    // A tool that can be cancelled while it runs takes the call's stop token instead.
    std::function<ToolResult(const json::Value& arguments, std::stop_token stop)> CallStoppable;
};

// The tool with the output schema of its result record R.
template <typename R>
Tool withOutput(Tool t) {
    t.OutputSchema = schema::of<R>();
    return t;
}

// Makes a tool whose handler receives its arguments read strictly into the record A:
// required keys present, types exact, unknown keys refused. Arguments that do not fit
// become an error result; the handler never sees them.
template <typename A>
base::Result<A> readArguments(const json::Value& arguments) {
    if (auto ok = schema::check<A>(arguments, "arguments"); !ok) return base::Error("invalid arguments: " + ok.error().message());
    auto text = json::Encode(arguments);
    if (!text) return base::Error("invalid arguments: " + text.error().message());
    A args{};
    if (auto ok = json::DecodeOne(*text, args); !ok) return base::Error("invalid arguments: " + ok.error().message());
    return args;
}

template <typename A>
Tool typedTool(std::string name, std::string description, std::function<ToolResult(const A&)> handler) {
    Tool t{std::move(name), std::move(description), schema::of<A>(), nullptr, std::nullopt, nullptr};
    t.Call = [handler = std::move(handler)](const json::Value& arguments) -> ToolResult {
        auto args = readArguments<A>(arguments);
        if (!args) return toolError(args.error().message());
        return handler(*args);
    };
    return t;
}

// As typedTool, for a handler that watches the call's stop token.
template <typename A>
Tool stoppableTool(std::string name, std::string description,
                   std::function<ToolResult(const A&, std::stop_token)> handler) {
    Tool t{std::move(name), std::move(description), schema::of<A>(), nullptr, std::nullopt, nullptr};
    t.CallStoppable = [handler = std::move(handler)](const json::Value& arguments, std::stop_token stop) -> ToolResult {
        auto args = readArguments<A>(arguments);
        if (!args) return toolError(args.error().message());
        return handler(*args, stop);
    };
    return t;
}

// The protocol server: the tools and the answer to one posted message.
class McpServer {
public:
    explicit McpServer(std::vector<Tool> tools, serverIdentity identity = {})
        : tools_(std::move(tools)), identity_(std::move(identity)) {}

    struct Reply {
        int Status = 200;     // 200 with a JSON body, 202 without one, 400 for a malformed message
        std::string Body;
    };
    // Answers one HTTP body: a request gets its response, a notification or a client's
    // response gets 202.
    // A tool call sees `stop`, and ends early once it is requested.
    Reply Handle(std::string_view body, std::stop_token stop = {}) const;

    const std::vector<Tool>& Tools() const { return tools_; }

private:
    std::vector<Tool> tools_;
    serverIdentity identity_;
};

}  // namespace kubra::studio
