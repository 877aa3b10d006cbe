/*
 * Turns command-line arguments into typed values that callers read through plain pointers.
 * Defining a flag puts its storage inside the flag's value object, registers that object by name
 * and returns the storage's address. Parse then takes flags off the front of a working copy of the
 * arguments, and the value object found by name converts the text and writes it to the storage. A
 * bad flag prints its message and the usage text, and its error ends parsing. Flags must be
 * defined before Parse, which rejects unknown names.
 */
#include "base/flags.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/json.h"
#include "base/text.h"

namespace kubra::base {

namespace {

Result<bool> parseBool(std::string_view s) {
    if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
    if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return false;
    return Error("parse error");
}

// Integers in decimal, or with a 0x, 0o, 0b or leading-0 (octal) prefix; "_" may separate
// digits after a prefix.
Result<int64_t> parseInt(std::string_view s) {
    std::string_view t = s;
    bool neg = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    bool prefixed = false;
    // The size test keeps a lone "0" decimal. "0x1F" becomes base 16 with "1F", "017" becomes base
    // 8 with "17" (15), and "08" fails below because 8 is no octal digit.
    if (t.size() > 1 && t[0] == '0') {
        const char p = char(t[1] | 0x20);
        if (p == 'x') base = 16, t.remove_prefix(2), prefixed = true;
        else if (p == 'o') base = 8, t.remove_prefix(2), prefixed = true;
        else if (p == 'b') base = 2, t.remove_prefix(2), prefixed = true;
        else base = 8, t.remove_prefix(1), prefixed = true;
    }
    std::string digits;
    for (size_t i = 0; i < t.size(); ++i) {
        // Drops a "_" that stands between digits after a prefix, so "0xFF_FF" reads as FFFF. Any
        // other "_" stays in digits and stops the conversion early, which makes "1_000" a parse
        // error.
        if (t[i] == '_' && prefixed && i > 0 && i + 1 < t.size() && t[i - 1] != '_') continue;
        digits += t[i];
    }
    if (digits.empty()) return Error("parse error");
    uint64_t v = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    // Checked before the range, so an overlong number with junk behind it is a parse error. A
    // second sign, as in "--5", also ends here: an unsigned conversion takes no minus.
    if (ptr != digits.data() + digits.size()) return Error("parse error");
    if (ec == std::errc::result_out_of_range) return Error("value out of range");
    if (ec != std::errc()) return Error("parse error");
    if (neg) {
        // The negative side reaches one further than the positive. The magnitude
        // 9223372036854775808 is mapped to INT64_MIN directly, because it does not fit int64_t and
        // could not be negated there.
        if (v > uint64_t(INT64_MAX) + 1) return Error("value out of range");
        return v == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(v);
    }
    if (v > uint64_t(INT64_MAX)) return Error("value out of range");
    return int64_t(v);
}

Result<double> parseFloat(std::string_view s) {
    std::string t(s);
    std::string lower;
    for (char c : t) lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity") return INFINITY;
    if (lower == "-inf" || lower == "-infinity") return -INFINITY;
    if (lower == "nan") return NAN;
    if (t.empty()) return Error("parse error");
    const char* begin = t.c_str();
    if (*begin == '+') ++begin;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(begin, t.c_str() + t.size(), v);
    if (ptr != t.c_str() + t.size()) return Error("parse error");
    if (ec == std::errc::result_out_of_range) return Error("value out of range");
    if (ec != std::errc()) return Error("parse error");
    return v;
}

std::string formatFloat(double v) {
    std::string s;
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    json::AppendNumber(s, v);
    return s;
}

class boolValue : public FlagValue {
public:
    explicit boolValue(bool* p) : p_(p) {}
    Result<void> Set(std::string_view t) override {
        *p_ = TRY(parseBool(t));
        return {};
    }
    std::string String() const override { return *p_ ? "true" : "false"; }
    bool IsBool() const override { return true; }
    std::string TypeName() const override { return ""; }

private:
    bool* p_;
};

class intValue : public FlagValue {
public:
    explicit intValue(int64_t* p) : p_(p) {}
    Result<void> Set(std::string_view t) override {
        *p_ = TRY(parseInt(t));
        return {};
    }
    std::string String() const override { return std::to_string(*p_); }
    std::string TypeName() const override { return "int"; }

private:
    int64_t* p_;
};

class floatValue : public FlagValue {
public:
    explicit floatValue(double* p) : p_(p) {}
    Result<void> Set(std::string_view t) override {
        *p_ = TRY(parseFloat(t));
        return {};
    }
    std::string String() const override { return formatFloat(*p_); }
    std::string TypeName() const override { return "float"; }

private:
    double* p_;
};

class stringValue : public FlagValue {
public:
    explicit stringValue(std::string* p) : p_(p) {}
    Result<void> Set(std::string_view t) override {
        *p_ = std::string(t);
        return {};
    }
    std::string String() const override { return *p_; }
    std::string TypeName() const override { return "string"; }

private:
    std::string* p_;
};

// Storage for the built-in flag kinds, owned by the flag that uses it.
template <typename T, typename V>
class owning : public V {
public:
    // The base is built before slot_, so V receives the address of storage that holds no value
    // yet. This works because the value classes only store the pointer in their constructors.
    explicit owning(T def) : V(&slot_), slot_(std::move(def)) {}
    T* slot() { return &slot_; }

private:
    T slot_;
};

}  // namespace

void FlagSet::Var(std::unique_ptr<FlagValue> value, const std::string& name, const std::string& usage) {
    Flag f{name, usage, std::move(value), ""};
    f.defaultText = f.value->String();
    if (!flags_.count(name)) order_.push_back(name);
    // Defining a name again destroys the earlier value object, and with it the storage behind the
    // pointer handed out for it.
    flags_[name] = std::move(f);
}

bool* FlagSet::Bool(const std::string& name, bool def, const std::string& usage) {
    auto v = std::make_unique<owning<bool, boolValue>>(def);
    // The slot lives in the heap object, so its address survives the move of the unique_ptr into
    // the map. Int, Float and String rely on the same.
    bool* p = v->slot();
    Var(std::move(v), name, usage);
    return p;
}

int64_t* FlagSet::Int(const std::string& name, int64_t def, const std::string& usage) {
    auto v = std::make_unique<owning<int64_t, intValue>>(def);
    int64_t* p = v->slot();
    Var(std::move(v), name, usage);
    return p;
}

double* FlagSet::Float(const std::string& name, double def, const std::string& usage) {
    auto v = std::make_unique<owning<double, floatValue>>(def);
    double* p = v->slot();
    Var(std::move(v), name, usage);
    return p;
}

std::string* FlagSet::String(const std::string& name, const std::string& def, const std::string& usage) {
    auto v = std::make_unique<owning<std::string, stringValue>>(def);
    std::string* p = v->slot();
    Var(std::move(v), name, usage);
    return p;
}

void FlagSet::Print(std::string_view text) const {
    if (out_) return out_(text);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string FlagSet::Defaults() const {
    std::string out;
    for (const auto& [name, f] : flags_) {  // std::map: sorted by name
        std::string line = "  -" + name;
        // Only a one-letter flag with an empty type name fits the four characters tested below: "
        // -v" does, "  -n int" has eight and wraps.
        const std::string type = f.value->TypeName();
        if (!type.empty()) line += " " + type;
        // One-letter flags keep their usage on the same line.
        if (line.size() <= 4) line += "\t";
        else line += "\n    \t";
        std::string usage = f.usage;
        // A line break grows into six characters and the search resumes behind them; otherwise it
        // would find the break just written again and never end.
        for (size_t p = usage.find('\n'); p != std::string::npos; p = usage.find('\n', p + 6))
            usage.replace(p, 1, "\n    \t");
        line += usage;
        const bool zero = f.defaultText.empty() || f.defaultText == "false" || f.defaultText == "0";
        if (!zero) {
            if (type == "string") line += " (default " + Quote(f.defaultText) + ")";
            else line += " (default " + f.defaultText + ")";
        }
        out += line + "\n";
    }
    return out;
}

void FlagSet::PrintUsage() const {
    if (usage_) return usage_(*this);
    Print("Usage of " + name_ + ":\n");
    Print(Defaults());
}

// Returns an error every time, and parseOne depends on that: TRY(fail(...)) has to leave the
// function, or an unknown name would go on to dereference the end iterator.
Result<void> FlagSet::fail(std::string message) {
    Print(message + "\n");
    PrintUsage();
    return Error(std::move(message));
}

Result<bool> FlagSet::parseOne(std::vector<std::string>& rest) {
    if (rest.empty()) return false;
    const std::string& s = rest.front();
    if (s.size() < 2 || s[0] != '-') return false;
    size_t dashes = 1;
    if (s[1] == '-') {
        dashes = 2;
        if (s.size() == 2) {  // "--" ends the flags
            rest.erase(rest.begin());
            return false;
        }
    }
    std::string name = s.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
        TRY(fail("bad flag syntax: " + s));
    }
    // s refers to the element erased here, so it must not be used from this point on; name is a
    // copy.
    rest.erase(rest.begin());
    bool hasValue = false;
    std::string value;
    if (const size_t eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
        hasValue = true;
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) {
        // Reached only when no flag of that name is defined. IsHelp compares the exact message
        // text, so the two must change together.
        if (name == "help" || name == "h") {
            PrintUsage();
            return Error("flag: help requested");
        }
        TRY(fail("flag provided but not defined: -" + name));
    }
    Flag& f = it->second;
    if (f.value->IsBool()) {
        // A boolean never takes the next argument: "-v false" sets v to true and leaves "false" as
        // the first positional argument.
        auto r = f.value->Set(hasValue ? value : "true");
        if (!r) TRY(fail("invalid boolean value " + Quote(value) + " for -" + name + ": " + r.error().message()));
    } else {
        // The next argument is taken whatever it looks like, so "-n -5" sets n to -5.
        if (!hasValue && !rest.empty()) {
            hasValue = true;
            value = rest.front();
            rest.erase(rest.begin());
        }
        if (!hasValue) TRY(fail("flag needs an argument: -" + name));
        auto r = f.value->Set(value);
        if (!r) TRY(fail("invalid value " + Quote(value) + " for flag -" + name + ": " + r.error().message()));
    }
    given_.insert(name);
    return true;
}

Result<void> FlagSet::Parse(const std::vector<std::string>& args) {
    std::vector<std::string> rest = args;
    while (true) {
        const bool more = TRY(parseOne(rest));
        if (!more) break;
    }
    // Skipped when parsing fails: Args() then keeps its earlier content, while flags set before
    // the bad one keep their new values.
    args_ = std::move(rest);
    return {};
}

}  // namespace kubra::base
