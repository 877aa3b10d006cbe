#pragma once
// Command-line flags in the common single-dash form: -name value, -name=value, --name,
// boolean flags without a value (or -name=false), parsing stops at the first argument that
// is not a flag or after "--". -h and -help print the usage text when not defined.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kubra::base {

// A flag's value: set from text, shown as text.
class FlagValue {
public:
    virtual ~FlagValue() = default;
    // An error's message becomes the reason of "invalid value ... for flag -name: reason".
    virtual Result<void> Set(std::string_view text) = 0;
    virtual std::string String() const = 0;
    virtual bool IsBool() const { return false; }
    // The type name shown in the listing ("int", "string", "float", "value"; empty for bool).
    virtual std::string TypeName() const { return "value"; }
};

struct Flag {
    std::string name;
    std::string usage;
    std::unique_ptr<FlagValue> value;
    std::string defaultText;
};

class FlagSet {
public:
    explicit FlagSet(std::string name) : name_(std::move(name)) {}

    bool* Bool(const std::string& name, bool def, const std::string& usage);
    int64_t* Int(const std::string& name, int64_t def, const std::string& usage);
    double* Float(const std::string& name, double def, const std::string& usage);
    std::string* String(const std::string& name, const std::string& def, const std::string& usage);
    // A custom value; the set keeps it.
    void Var(std::unique_ptr<FlagValue> value, const std::string& name, const std::string& usage);

    // Parses the arguments (without the program name). On a bad flag the error and the
    // usage text are written to the output and the error is returned; -h / -help give an
    // error of kind Help after printing the usage text.
    Result<void> Parse(const std::vector<std::string>& args);

    const std::vector<std::string>& Args() const { return args_; }
    // Names of the flags given on the command line.
    const std::set<std::string>& Given() const { return given_; }
    bool WasGiven(const std::string& name) const { return given_.count(name) != 0; }

    // The listing of every flag, sorted by name.
    std::string Defaults() const;
    // Writes the usage text: the usage function when set, else a default heading and Defaults().
    void PrintUsage() const;
    void SetUsage(std::function<void(const FlagSet&)> usage) { usage_ = std::move(usage); }
    void SetOutput(std::function<void(std::string_view)> out) { out_ = std::move(out); }
    void Print(std::string_view text) const;

    static bool IsHelp(const Error& e) { return e.message() == "flag: help requested"; }

private:
    Result<bool> parseOne(std::vector<std::string>& rest);
    Result<void> fail(std::string message);

    std::string name_;
    std::map<std::string, Flag> flags_;
    std::vector<std::string> order_;
    std::vector<std::string> args_;
    std::set<std::string> given_;
    std::function<void(const FlagSet&)> usage_;
    std::function<void(std::string_view)> out_;
};

}  // namespace kubra::base
