#include "base/json.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "base/utf8.h"

namespace kubra::base::json {

// --- Value ------------------------------------------------------------------------------

Value Value::boolean(bool b) {
    Value v;
    v.kind_ = Kind::Bool;
    v.bool_ = b;
    return v;
}
Value Value::number(std::string text) {
    Value v;
    v.kind_ = Kind::Number;
    v.text_ = std::move(text);
    return v;
}
Value Value::integer(int64_t i) { return number(std::to_string(i)); }
Value Value::real(double d) {
    std::string s;
    if (!AppendNumber(s, d)) s = "0";
    return number(std::move(s));
}
Value Value::string(std::string s) {
    Value v;
    v.kind_ = Kind::String;
    v.text_ = std::move(s);
    return v;
}
Value Value::array(std::vector<Value> items) {
    Value v;
    v.kind_ = Kind::Array;
    v.items_ = std::move(items);
    return v;
}
Value Value::object(std::vector<std::pair<std::string, Value>> members) {
    Value v;
    v.kind_ = Kind::Object;
    v.members_ = std::move(members);
    return v;
}
std::optional<int64_t> Value::asInt() const {
    int64_t out = 0;
    if (kind_ != Kind::Number || !detail::parseInt(text_, out)) return std::nullopt;
    return out;
}
std::optional<double> Value::asDouble() const {
    double out = 0;
    if (kind_ != Kind::Number || !detail::parseDouble(text_, out)) return std::nullopt;
    return out;
}
const Value* Value::find(std::string_view name) const {
    for (auto it = members_.rbegin(); it != members_.rend(); ++it)
        if (it->first == name) return &it->second;
    return nullptr;
}
void Value::set(std::string name, Value v) {
    for (auto& [k, existing] : members_) {
        if (k == name) {
            existing = std::move(v);
            return;
        }
    }
    members_.emplace_back(std::move(name), std::move(v));
}

// --- number and name helpers -------------------------------------------------------------

namespace detail {

bool parseInt(std::string_view lit, int64_t& out) {
    if (lit.empty()) return false;
    size_t i = 0;
    const bool neg = lit[0] == '-';
    if (neg) i = 1;
    if (i >= lit.size()) return false;
    uint64_t v = 0;
    for (; i < lit.size(); ++i) {
        const char c = lit[i];
        if (c < '0' || c > '9') return false;
        const uint64_t d = uint64_t(c - '0');
        if (v > (UINT64_MAX - d) / 10) return false;
        v = v * 10 + d;
    }
    if (neg) {
        if (v > uint64_t(INT64_MAX) + 1) return false;
        out = v == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(v);
    } else {
        if (v > uint64_t(INT64_MAX)) return false;
        out = int64_t(v);
    }
    return true;
}

bool parseUint(std::string_view lit, uint64_t& out) {
    if (lit.empty()) return false;
    uint64_t v = 0;
    for (const char c : lit) {
        if (c < '0' || c > '9') return false;
        const uint64_t d = uint64_t(c - '0');
        if (v > (UINT64_MAX - d) / 10) return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

bool parseDouble(std::string_view lit, double& out) {
    const auto [ptr, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), out);
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; only overflow is an error.
        const std::string s(lit);
        const double v = std::strtod(s.c_str(), nullptr);
        if (std::isinf(v)) return false;
        out = v;
        return true;
    }
    return ec == std::errc() && ptr == lit.data() + lit.size();
}

bool equalFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace detail

// --- Decoder -----------------------------------------------------------------------------

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string describeChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\'') return "'\\''";
    if (c == '"') return "'\"'";
    if (u < 0x20 || u >= 0x7F) return fmt::format("'\\x{:02x}'", unsigned(u));
    return fmt::format("'{}'", c);
}

int hexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void Decoder::skipBlank() {
    while (pos_ < in_.size() && isBlank(in_[pos_])) ++pos_;
}

bool Decoder::atEnd() {
    skipBlank();
    return pos_ == in_.size();
}

void Decoder::syntaxError(std::string message) {
    if (syntaxFailed_) return;
    syntaxFailed_ = true;
    syntax_ = Error(std::move(message));
}

std::string Decoder::fieldPath() const {
    std::string s;
    for (const auto& p : path_) {
        if (!s.empty()) s += '.';
        s.append(p);
    }
    return s;
}

void Decoder::typeError(std::string_view jsonKind, std::string_view typeName) {
    if (semantic_) return;
    const std::string where = path_.empty() ? "value" : "field " + fieldPath();
    semantic_ = errorf("json: cannot unmarshal {} into {} of type {}", jsonKind, where, typeName);
}

void Decoder::numberError(std::string_view literal, std::string_view typeName) {
    if (semantic_) return;
    const std::string where = path_.empty() ? "value" : "field " + fieldPath();
    semantic_ = errorf("json: cannot unmarshal number {} into {} of type {}", literal, where, typeName);
}

void Decoder::unknownMember(std::string_view key) {
    if (semantic_) return;
    semantic_ = errorf("json: unknown field {}", Quote(key));
}

void Decoder::customError(Error e) {
    if (semantic_) return;
    semantic_ = std::move(e);
}

bool Decoder::enter() {
    if (++depth_ > opts_.maxDepth) {
        syntaxError("json: exceeded max nesting depth");
        return false;
    }
    return true;
}

Result<void> Decoder::result() {
    if (syntax_) return *syntax_;
    if (semantic_) return *semantic_;
    return {};
}

std::string_view Decoder::tokenKindName(Token t) {
    switch (t) {
        case Token::Null: return "null";
        case Token::Bool: return "bool";
        case Token::Number: return "number";
        case Token::String: return "string";
        case Token::Array: return "array";
        case Token::Object: return "object";
        default: return "value";
    }
}

Decoder::Token Decoder::peek() {
    skipBlank();
    if (pos_ >= in_.size()) return Token::End;
    switch (in_[pos_]) {
        case 'n': return Token::Null;
        case 't': case 'f': return Token::Bool;
        case '"': return Token::String;
        case '[': return Token::Array;
        case '{': return Token::Object;
        case '-': case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': return Token::Number;
        default: return Token::Invalid;
    }
}

namespace {
bool literal(std::string_view in, size_t& pos, std::string_view word) {
    if (in.substr(pos, word.size()) == word) {
        pos += word.size();
        return true;
    }
    return false;
}
}  // namespace

void Decoder::readNull() {
    if (literal(in_, pos_, "null")) return;
    skipValue();
}

bool Decoder::readBool() {
    if (literal(in_, pos_, "true")) return true;
    if (literal(in_, pos_, "false")) return false;
    skipValue();
    return false;
}

std::string_view Decoder::readNumber() {
    const size_t start = pos_;
    size_t i = pos_;
    auto digit = [&](size_t k) { return k < in_.size() && in_[k] >= '0' && in_[k] <= '9'; };
    auto bad = [&](size_t k) -> std::string_view {
        if (k >= in_.size()) syntaxError("unexpected end of JSON input");
        else syntaxError(fmt::format("invalid character {} in numeric literal", describeChar(in_[k])));
        return {};
    };
    if (i < in_.size() && in_[i] == '-') ++i;
    if (!digit(i)) return bad(i);
    if (in_[i] == '0') ++i;
    else while (digit(i)) ++i;
    if (i < in_.size() && in_[i] == '.') {
        ++i;
        if (!digit(i)) return bad(i);
        while (digit(i)) ++i;
    }
    if (i < in_.size() && (in_[i] == 'e' || in_[i] == 'E')) {
        ++i;
        if (i < in_.size() && (in_[i] == '+' || in_[i] == '-')) ++i;
        if (!digit(i)) return bad(i);
        while (digit(i)) ++i;
    }
    pos_ = i;
    return in_.substr(start, i - start);
}

void Decoder::readString(std::string& out) {
    // pos_ is at the opening quote.
    size_t i = pos_ + 1;
    const size_t start = i;
    // Fast path: plain ASCII without escapes.
    while (i < in_.size()) {
        const auto c = static_cast<unsigned char>(in_[i]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++i;
    }
    if (i < in_.size() && in_[i] == '"') {
        out.assign(in_.data() + start, i - start);
        pos_ = i + 1;
        return;
    }
    out.assign(in_.data() + start, i - start);
    while (true) {
        if (i >= in_.size()) return syntaxError("unexpected end of JSON input");
        const auto c = static_cast<unsigned char>(in_[i]);
        if (c == '"') {
            pos_ = i + 1;
            return;
        }
        if (c < 0x20) return syntaxError(fmt::format("invalid character {} in string literal", describeChar(char(c))));
        if (c == '\\') {
            if (i + 1 >= in_.size()) return syntaxError("unexpected end of JSON input");
            const char e = in_[i + 1];
            i += 2;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    auto hex4 = [&](size_t at, char32_t& r) -> bool {
                        if (at + 4 > in_.size()) return false;
                        r = 0;
                        for (size_t k = 0; k < 4; ++k) {
                            const int h = hexVal(in_[at + k]);
                            if (h < 0) return false;
                            r = r * 16 + char32_t(h);
                        }
                        return true;
                    };
                    char32_t r = 0;
                    if (!hex4(i, r)) {
                        if (i + 4 > in_.size()) return syntaxError("unexpected end of JSON input");
                        return syntaxError("invalid character in \\u hexadecimal character escape");
                    }
                    i += 4;
                    if (r >= 0xD800 && r < 0xDC00) {
                        char32_t lo = 0;
                        if (i + 1 < in_.size() && in_[i] == '\\' && in_[i + 1] == 'u' && hex4(i + 2, lo) &&
                            lo >= 0xDC00 && lo < 0xE000) {
                            r = 0x10000 + ((r - 0xD800) << 10) + (lo - 0xDC00);
                            i += 6;
                        } else {
                            r = kReplacementChar;
                        }
                    } else if (r >= 0xDC00 && r < 0xE000) {
                        r = kReplacementChar;
                    }
                    AppendRune(out, r);
                    break;
                }
                default:
                    return syntaxError(fmt::format("invalid character {} in string escape code", describeChar(e)));
            }
            continue;
        }
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        size_t len = 0;
        const char32_t r = DecodeRune(in_, i, len);
        if (r == kReplacementChar && len == 1) AppendRune(out, kReplacementChar);
        else out.append(in_.data() + i, len);
        i += len;
    }
}

bool Decoder::beginArray() {
    ++pos_;  // '['
    levels_.push_back({true, false});
    return true;
}

bool Decoder::beginObject() {
    ++pos_;  // '{'
    levels_.push_back({true, true});
    return true;
}

bool Decoder::nextItem() {
    if (syntaxFailed_) return false;
    skipBlank();
    if (pos_ >= in_.size()) {
        syntaxError("unexpected end of JSON input");
        return false;
    }
    Level& lv = levels_.back();
    if (in_[pos_] == ']') {
        ++pos_;
        levels_.pop_back();
        return false;
    }
    if (lv.first) {
        lv.first = false;
        return true;
    }
    if (in_[pos_] != ',') {
        syntaxError(fmt::format("invalid character {} after array element", describeChar(in_[pos_])));
        return false;
    }
    ++pos_;
    return true;
}

bool Decoder::nextMember(std::string_view& key, std::string& scratch) {
    if (syntaxFailed_) return false;
    skipBlank();
    if (pos_ >= in_.size()) {
        syntaxError("unexpected end of JSON input");
        return false;
    }
    Level& lv = levels_.back();
    if (in_[pos_] == '}') {
        ++pos_;
        levels_.pop_back();
        return false;
    }
    if (!lv.first) {
        if (in_[pos_] != ',') {
            syntaxError(fmt::format("invalid character {} after object key:value pair", describeChar(in_[pos_])));
            return false;
        }
        ++pos_;
        skipBlank();
        if (pos_ >= in_.size()) {
            syntaxError("unexpected end of JSON input");
            return false;
        }
    }
    lv.first = false;
    if (in_[pos_] != '"') {
        syntaxError(fmt::format("invalid character {} looking for beginning of object key string", describeChar(in_[pos_])));
        return false;
    }
    // Keys without escapes are viewed in place.
    size_t i = pos_ + 1;
    while (i < in_.size()) {
        const auto c = static_cast<unsigned char>(in_[i]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++i;
    }
    if (i < in_.size() && in_[i] == '"') {
        key = in_.substr(pos_ + 1, i - pos_ - 1);
        pos_ = i + 1;
    } else {
        readString(scratch);
        if (syntaxFailed_) return false;
        key = scratch;
    }
    skipBlank();
    if (pos_ >= in_.size()) {
        syntaxError("unexpected end of JSON input");
        return false;
    }
    if (in_[pos_] != ':') {
        syntaxError(fmt::format("invalid character {} after object key", describeChar(in_[pos_])));
        return false;
    }
    ++pos_;
    return true;
}

void Decoder::skipValue() {
    // Iterative, so that deep input cannot exhaust the stack; the depth cap still holds.
    if (syntaxFailed_) return;
    const size_t base = levels_.size();
    std::string scratch;
    std::string_view key;
    while (true) {
        switch (peek()) {
            case Token::End:
                return syntaxError("unexpected end of JSON input");
            case Token::Invalid:
                return syntaxError(fmt::format("invalid character {} looking for beginning of value", describeChar(in_[pos_])));
            case Token::Null:
                if (!literal(in_, pos_, "null")) return syntaxError("invalid character in literal null");
                break;
            case Token::Bool:
                if (!literal(in_, pos_, "true") && !literal(in_, pos_, "false"))
                    return syntaxError("invalid character in literal true or false");
                break;
            case Token::Number:
                readNumber();
                break;
            case Token::String:
                readString(scratch);
                break;
            case Token::Array:
                if (!enter()) return;
                beginArray();
                if (nextItem()) continue;  // now read the first item
                leave();
                break;
            case Token::Object:
                if (!enter()) return;
                beginObject();
                if (nextMember(key, scratch)) continue;
                leave();
                break;
        }
        if (syntaxFailed_) return;
        // Close every container whose last item just ended; stop at one that has more.
        bool more = false;
        while (levels_.size() > base) {
            more = levels_.back().object ? nextMember(key, scratch) : nextItem();
            if (syntaxFailed_) return;
            if (more) break;
            leave();
        }
        if (!more) return;
    }
}

// --- dynamic values ----------------------------------------------------------------------

void readDynamic(Decoder& d, Value& out) {
    using T = Decoder::Token;
    switch (d.peek()) {
        case T::Null: d.readNull(); out = Value(); return;
        case T::Bool: out = Value::boolean(d.readBool()); return;
        case T::Number: out = Value::number(std::string(d.readNumber())); return;
        case T::String: {
            std::string s;
            d.readString(s);
            out = Value::string(std::move(s));
            return;
        }
        case T::Array: {
            if (!d.enter()) return;
            d.beginArray();
            std::vector<Value> items;
            while (d.nextItem()) {
                items.emplace_back();
                readDynamic(d, items.back());
                if (d.failed()) break;
            }
            d.leave();
            out = Value::array(std::move(items));
            return;
        }
        case T::Object: {
            if (!d.enter()) return;
            d.beginObject();
            std::vector<std::pair<std::string, Value>> members;
            std::string_view key;
            std::string scratch;
            while (d.nextMember(key, scratch)) {
                Value v;
                std::string k(key);
                readDynamic(d, v);
                if (d.failed()) break;
                members.emplace_back(std::move(k), std::move(v));
            }
            d.leave();
            out = Value::object(std::move(members));
            return;
        }
        default:
            d.skipValue();
    }
}

Result<Value> Parse(std::string_view input, const DecodeOptions& opts) {
    Value v;
    TRY(DecodeOne(input, v, opts));
    return v;
}

// --- writing -----------------------------------------------------------------------------

void AppendQuoted(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    size_t start = 0;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') {
                ++i;
                continue;
            }
            out.append(s.data() + start, i - start);
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
            }
            start = ++i;
            continue;
        }
        size_t len = 0;
        const char32_t r = DecodeRune(s, i, len);
        if (r == kReplacementChar && len == 1) {
            out.append(s.data() + start, i - start);
            out += "\\ufffd";
            start = ++i;
            continue;
        }
        if (r == 0x2028 || r == 0x2029) {
            out.append(s.data() + start, i - start);
            out += r == 0x2028 ? "\\u2028" : "\\u2029";
            i += len;
            start = i;
            continue;
        }
        i += len;
    }
    out.append(s.data() + start, s.size() - start);
    out += '"';
}

bool AppendNumber(std::string& out, double v, bool float32) {
    if (std::isnan(v) || std::isinf(v)) return false;
    char buf[64];
    const double a = std::abs(v);
    bool exp = false;
    if (a != 0) {
        if (float32) {
            const float fa = float(a);
            exp = fa < 1e-6f || fa >= 1e21f;
        } else {
            exp = a < 1e-6 || a >= 1e21;
        }
    }
    const auto fmtKind = exp ? std::chars_format::scientific : std::chars_format::fixed;
    std::to_chars_result r = float32 ? std::to_chars(buf, buf + sizeof buf, float(v), fmtKind)
                                     : std::to_chars(buf, buf + sizeof buf, v, fmtKind);
    size_t n = size_t(r.ptr - buf);
    if (exp) {
        // 1e-07 becomes 1e-7.
        if (n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
            buf[n - 2] = buf[n - 1];
            --n;
        }
    }
    out.append(buf, n);
    return true;
}

void Writer::integer(int64_t v) {
    sep();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, size_t(r.ptr - buf));
}

void Writer::uinteger(uint64_t v) {
    sep();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, size_t(r.ptr - buf));
}

void Writer::number(double v) {
    sep();
    if (!AppendNumber(out_, v) && !err_) err_ = errorf("json: unsupported value: {}", v);
}

void Writer::number32(float v) {
    sep();
    if (!AppendNumber(out_, v, true) && !err_) err_ = errorf("json: unsupported value: {}", v);
}

void Writer::string(std::string_view s) {
    sep();
    AppendQuoted(out_, s);
}

Result<std::string> Writer::finish() {
    if (err_) return *err_;
    return std::move(out_);
}

void writeDynamic(Writer& w, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null: return w.null();
        case Value::Kind::Bool: return w.boolean(v.asBool());
        case Value::Kind::Number: return w.rawNumber(v.text());
        case Value::Kind::String: return w.string(v.text());
        case Value::Kind::Array:
            w.beginArray();
            for (const auto& item : v.items()) writeDynamic(w, item);
            return w.endArray();
        case Value::Kind::Object:
            w.beginObject();
            for (const auto& [k, item] : v.members()) {
                w.key(k);
                writeDynamic(w, item);
            }
            return w.endObject();
    }
}

std::string Indent(std::string_view src, std::string_view indent) {
    std::string out;
    out.reserve(src.size() + src.size() / 4);
    bool needIndent = false;
    int depth = 0;
    auto newline = [&](int d) {
        out += '\n';
        for (int k = 0; k < d; ++k) out.append(indent);
    };
    for (size_t i = 0; i < src.size(); ++i) {
        const char c = src[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (needIndent && c != ']' && c != '}') {
            needIndent = false;
            ++depth;
            newline(depth);
        }
        switch (c) {
            case '"': {
                const size_t start = i++;
                while (i < src.size() && src[i] != '"') i += src[i] == '\\' ? 2 : 1;
                out.append(src.substr(start, i - start + 1));
                break;
            }
            case '{': case '[':
                needIndent = true;
                out += c;
                break;
            case ',':
                out += c;
                newline(depth);
                break;
            case ':':
                out += ": ";
                break;
            case '}': case ']':
                if (needIndent) needIndent = false;  // an empty container stays on its line
                else {
                    --depth;
                    newline(depth);
                }
                out += c;
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace kubra::base::json
