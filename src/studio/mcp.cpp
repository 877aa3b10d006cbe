/*
 * Answers one posted JSON-RPC message with an HTTP status and a body. Handle checks the message
 * from the outside in, then dispatches on the method; a tool call runs the matching tool and wraps
 * its ToolResult as the reply. Failures take two routes: protocol errors go out through
 * errorReply, while a tool's own failure travels as an ordinary result with isError set. A result
 * that a tool already holds as JSON text skips the Value tree and is spliced into the reply.
 * Handle is const and keeps nothing between messages, so "initialize" is not a precondition for
 * other methods.
 */
#include "studio/mcp.h"

namespace kubra::studio {

using json::Value;

// The message becomes the content of a normal result, so the client receives a JSON-RPC "result"
// with isError true, not an "error" object.
ToolResult toolError(std::string_view message) {
    ToolResult r;
    r.Content.push_back(textContent(std::string(message)));
    r.IsError = true;
    return r;
}

Value textContent(std::string text) {
    return Value::object({{"type", Value::string("text")}, {"text", Value::string(std::move(text))}});
}

Value imageContent(std::string_view png) {
    return Value::object({{"type", Value::string("image")}, {"data", Value::string(base64(png))},
                          {"mimeType", Value::string("image/png")}});
}

// Standard base64 with padding, without line breaks. Three bytes become four digits: "Man" gives
// "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==". Empty input gives an empty string.
std::string base64(std::string_view bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts through uint8_t matter where char is signed: a byte of 0x80 or more would
        // otherwise sign-extend and overwrite the bits of its neighbours.
        const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += digits[n >> 6 & 63];
        out += digits[n & 63];
    }
    // One or two bytes are left over. They fill the top of the 24-bit group and the missing low
    // bits stay zero; the third digit is real only when there were two bytes.
    if (const size_t rest = bytes.size() - i; rest > 0) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += rest == 2 ? digits[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

namespace {

// JSON-RPC error codes.
constexpr int64_t kParseError = -32700;
constexpr int64_t kInvalidRequest = -32600;
constexpr int64_t kMethodNotFound = -32601;
constexpr int64_t kInvalidParams = -32602;

std::string encode(const Value& v) {
    auto text = json::Encode(v);
    // A message built here holds only strings and integers, so writing cannot fail.
    return text ? *text : std::string(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"internal error"}})");
}

// The HTTP status and the JSON-RPC code are chosen separately: a well-formed request that cannot
// be served still gets 200 with an error body. Callers pass a default Value as the id when the
// message gave no usable one.
McpServer::Reply errorReply(int status, const Value& id, int64_t code, std::string message) {
    Value err = Value::object({{"code", Value::integer(code)}, {"message", Value::string(std::move(message))}});
    return {status, encode(Value::object({{"jsonrpc", Value::string("2.0")}, {"id", id}, {"error", std::move(err)}}))};
}

McpServer::Reply resultReply(const Value& id, Value result) {
    return {200, encode(Value::object({{"jsonrpc", Value::string("2.0")}, {"id", id}, {"result", std::move(result)}}))};
}

// The same reply around a result already written: the bytes encode() gives for the object.
McpServer::Reply resultReply(const Value& id, const std::string& result) {
    // For id 7 and result {"a":1} this writes {"jsonrpc":"2.0","id":7,"result":{"a":1}}. The id
    // goes through encode so that a string id is quoted and escaped; the result is not examined,
    // so it must already be one complete JSON value.
    static constexpr std::string_view head = R"({"jsonrpc":"2.0","id":)", key = R"(,"result":)";
    const std::string idText = encode(id);
    std::string out;
    out.reserve(head.size() + idText.size() + key.size() + result.size() + 1);
    out.append(head).append(idText).append(key).append(result) += '}';
    return {200, std::move(out)};
}

Value toolResultValue(ToolResult r) {
    // A tool that gave only structured data also gets it as text, for clients that read just the
    // content. This has to come before Structured is moved from below.
    if (r.Content.empty() && r.Structured) r.Content.push_back(textContent(encode(*r.Structured)));
    Value out = Value::object();
    out.set("content", Value::array(std::move(r.Content)));
    if (r.Structured) out.set("structuredContent", std::move(*r.Structured));
    out.set("isError", Value::boolean(r.IsError));
    return out;
}

Value initializeResult(const Value* params, const serverIdentity& identity) {
    // The answer is a version from the table in every case: asking for "2025-03-26" returns it,
    // while an unknown, missing or non-string version leaves the first entry standing.
    std::string_view version = kProtocolVersions[0];
    if (params && params->kind() == Value::Kind::Object) {
        if (const Value* asked = params->find("protocolVersion"); asked && asked->kind() == Value::Kind::String) {
            for (auto v : kProtocolVersions)
                if (v == asked->text()) version = v;
        }
    }
    Value tools = Value::object({{"listChanged", Value::boolean(false)}});
    return Value::object({
        {"protocolVersion", Value::string(std::string(version))},
        {"capabilities", Value::object({{"tools", std::move(tools)}})},
        {"serverInfo", Value::object({{"name", Value::string(identity.Name)},
                                      {"version", Value::string(identity.Version)}})},
    });
}

}  // namespace

// Gives the same text that Handle places under "result", so a tool can store it in Written and
// return it again on later calls.
std::string resultJSON(ToolResult r) {
    if (r.Written) return *r.Written;
    return encode(toolResultValue(std::move(r)));
}

// The order of the checks decides which error a message with several faults gets, and later steps
// rely on earlier ones having passed.
McpServer::Reply McpServer::Handle(std::string_view body, std::stop_token stop) const {
    auto parsed = json::Parse(body);
    if (!parsed) return errorReply(400, Value(), kParseError, "parse error: " + parsed.error().message());
    const Value& msg = *parsed;
    if (msg.kind() == Value::Kind::Array) return errorReply(400, Value(), kInvalidRequest, "batch messages are not supported");
    if (msg.kind() != Value::Kind::Object) return errorReply(400, Value(), kInvalidRequest, "expected a JSON-RPC message object");
    const Value* version = msg.find("jsonrpc");
    if (!version || version->kind() != Value::Kind::String || version->text() != "2.0")
        return errorReply(400, Value(), kInvalidRequest, "expected jsonrpc \"2.0\"");

    // These pointers refer into the parsed message, which must outlive them. A null id is not
    // treated as absent: it fails the kind check and is refused.
    const Value* id = msg.find("id");
    const Value* method = msg.find("method");
    if (id && id->kind() != Value::Kind::String && id->kind() != Value::Kind::Number)
        return errorReply(400, Value(), kInvalidRequest, "id must be a string or a number");
    if (!method) {
        // A client's response to a server request: this server makes none, so it is only acknowledged.
        if (id && (msg.find("result") || msg.find("error"))) return {202, ""};
        return errorReply(400, id ? *id : Value(), kInvalidRequest, "expected a method");
    }
    if (method->kind() != Value::Kind::String) return errorReply(400, id ? *id : Value(), kInvalidRequest, "method must be a string");
    const Value* params = msg.find("params");
    const bool toolCall = method->text() == "tools/call";
    // Has to precede the general check, which would otherwise answer first with 400. A tool call
    // with an array as params thus gets 200 and kInvalidParams; a null params counts as absent
    // throughout.
    if (toolCall && id && params && params->kind() != Value::Kind::Object && !params->isNull())
        return errorReply(200, *id, kInvalidParams, "params must be an object");
    if (params && params->kind() != Value::Kind::Object && !params->isNull())
        return errorReply(400, id ? *id : Value(), kInvalidRequest, "params must be an object");
    // A "tools/call" without an id also ends here and the tool is not run. Below this point id may
    // be dereferenced freely.
    if (!id) return {202, ""};  // a notification is only acknowledged

    const std::string& name = method->text();
    if (name == "initialize") return resultReply(*id, initializeResult(params, identity_));
    if (name == "ping") return resultReply(*id, Value::object());
    if (name == "tools/list") {
        std::vector<Value> list;
        for (const Tool& t : tools_) {
            Value entry = Value::object({{"name", Value::string(t.Name)},
                                         {"description", Value::string(t.Description)},
                                         {"inputSchema", t.InputSchema}});
            if (t.OutputSchema) entry.set("outputSchema", *t.OutputSchema);
            list.push_back(std::move(entry));
        }
        return resultReply(*id, Value::object({{"tools", Value::array(std::move(list))}}));
    }
    if (toolCall) {
        const Value* tool = params && !params->isNull() ? params->find("name") : nullptr;
        // Passing this check also proves that params is present, which the next lookup relies on.
        if (!tool || tool->kind() != Value::Kind::String) return errorReply(200, *id, kInvalidParams, "expected a tool name");
        const Value* args = params->find("arguments");
        // Static because args may point to it for the rest of the call. Omitted arguments thus
        // reach the tool as an empty object, and a typed tool still reports its missing required
        // keys.
        static const Value empty = Value::object();
        if (!args || args->isNull()) args = &empty;
        if (args->kind() != Value::Kind::Object) return errorReply(200, *id, kInvalidParams, "arguments must be an object");
        for (const Tool& t : tools_)
            if (t.Name == tool->text()) {
                // The stoppable handler wins when a tool has both. With duplicate names the first
                // tool in the list is called.
                ToolResult r = t.CallStoppable ? t.CallStoppable(*args, stop) : t.Call(*args);
                if (r.Written) return resultReply(*id, *r.Written);
                return resultReply(*id, toolResultValue(std::move(r)));
            }
        return errorReply(200, *id, kInvalidParams, "unknown tool \"" + tool->text() + "\"");
    }
    return errorReply(200, *id, kMethodNotFound, "method not found: " + name);
}

}  // namespace kubra::studio
