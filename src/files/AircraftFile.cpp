// Aircraft files: nlohmann-json's SAX parser builds a small tree that keeps
// where each key and value starts, so that every refusal can point at its
// line and column; the record is then filled field by field from the field
// list, which is also what the writer walks.
#include "Tobrin/AircraftFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "FieldList.h"

namespace Karvex {
namespace Tobrin {

namespace {

constexpr const char* kFormat = "tobrin-aircraft/1";
const char* const kMetadataKeys[] = {"name", "source", "description", "fuel_capacity"};

// ---- the tree

struct Node {
    enum Type { Object, Array, String, Integer, Float, Bool, Null };
    Type type = Null;
    std::size_t offset = 0;   // first character of the value in the text
    std::string text;         // a string's value, a number's text
    double number = 0.0;      // Integer and Float
    bool integerFits = true;  // an Integer within int64 or uint64
    struct Member;
    std::vector<Member> members;  // Object
    std::vector<Node> items;      // Array
};

struct Node::Member {
    std::string key;
    std::size_t offset;  // the key's opening quote
    Node value;
};

// A forward iterator over the text that tells where the parser has read to:
// the SAX events carry no position, but each comes right after its token.
class TrackingIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackingIterator(const char* p, const char** readTo) : p_(p), readTo_(readTo) {}
    reference operator*() const { return *p_; }
    TrackingIterator& operator++() {
        *readTo_ = ++p_;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackingIterator& o) const { return p_ == o.p_; }
    bool operator!=(const TrackingIterator& o) const { return p_ != o.p_; }

private:
    const char* p_;
    const char** readTo_;
};

std::string lineColumn(const std::string& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return std::to_string(line) + ":" + std::to_string(offset - lineStart + 1);
}

class Builder : public nlohmann::json_sax<nlohmann::json> {
public:
    Builder(const std::string& text, const char** readTo) : text_(text), readTo_(readTo) {}

    Node root;
    std::string syntaxError;  // why the text is not JSON, or empty
    std::size_t errorOffset = 0;
    std::string errorField;  // the top-level key of a number too large, or empty

    bool null() override { return value(Node::Null, 4); }
    bool boolean(bool v) override { return value(Node::Bool, v ? 4 : 5); }
    bool number_integer(number_integer_t v) override { return number(Node::Integer, double(v)); }
    bool number_unsigned(number_unsigned_t v) override { return number(Node::Integer, double(v)); }
    bool number_float(number_float_t v, const string_t& s) override {
        // nlohmann reads an integer too long for 64 bits as a float: it is
        // still an integer in the text.
        const bool integral = s.find_first_of(".eE") == std::string::npos;
        Node& n = add(Node::Float, numberStart());
        n.type = integral ? Node::Integer : Node::Float;
        n.integerFits = !integral;
        n.number = v;
        n.text = s;
        return true;
    }
    bool string(string_t& s) override {
        Node& n = add(Node::String, quoteStart());
        n.text = s;
        return true;
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Node::Object); }
    bool start_array(std::size_t) override { return open(Node::Array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        stack_.back()->members.push_back(Node::Member{k, quoteStart(), Node()});
        return true;
    }
    bool parse_error(std::size_t position, const std::string& lastToken,
                     const nlohmann::detail::exception& e) override {
        errorOffset = position > 0 ? position - 1 : 0;
        if (e.id == 406) {  // a number beyond double's range
            errorField = currentKey();
            errorOffset = numberStart();
            syntaxError = lastToken + " is not a finite number";
            return false;
        }
        // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while ..."
        std::string what = e.what();
        const std::size_t colon = what.find(": ");
        if (colon != std::string::npos)
            what = what.substr(colon + 2);
        else if (what.find("] ") != std::string::npos)
            what = what.substr(what.find("] ") + 2);
        syntaxError = what;
        return false;
    }

private:
    std::size_t readOffset() const { return std::size_t(*readTo_ - text_.data()); }

    // The value just read started this many characters back.
    bool value(Node::Type type, std::size_t length) {
        add(type, readOffset() >= length ? readOffset() - length : 0);
        return true;
    }

    std::size_t quoteStart() const {
        // From the closing quote back to the opening one, over escaped quotes.
        std::size_t i = readOffset();
        if (i > 0)
            --i;  // the closing quote
        while (i > 0) {
            --i;
            if (text_[i] != '"')
                continue;
            std::size_t backslashes = 0;
            while (i >= backslashes + 1 && text_[i - backslashes - 1] == '\\')
                ++backslashes;
            if (backslashes % 2 == 0)
                return i;
        }
        return 0;
    }

    std::size_t numberStart() const {
        // The parser reads one character past a number; step back over it.
        std::size_t i = std::min(readOffset(), text_.size());
        while (i > 0 && !isNumberChar(text_[i - 1]))
            --i;
        while (i > 0 && isNumberChar(text_[i - 1]))
            --i;
        return i;
    }

    static bool isNumberChar(char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || (c != '\0' && std::strchr("+-.eE", c));
    }

    bool number(Node::Type type, double v) {
        Node& n = add(type, numberStart());
        n.number = v;
        std::size_t end = n.offset;
        while (end < text_.size() && isNumberChar(text_[end]))
            ++end;
        n.text = text_.substr(n.offset, end - n.offset);
        return true;
    }

    std::string currentKey() const {
        if (stack_.empty() || stack_.front()->type != Node::Object || stack_.front()->members.empty())
            return "";
        return stack_.front()->members.back().key;
    }

    Node& add(Node::Type type, std::size_t offset) {
        Node* n;
        if (stack_.empty()) {
            n = &root;
        } else if (stack_.back()->type == Node::Object) {
            n = &stack_.back()->members.back().value;
        } else {
            stack_.back()->items.emplace_back();
            n = &stack_.back()->items.back();
        }
        n->type = type;
        n->offset = offset;
        return *n;
    }
    bool open(Node::Type type) {
        // No field is deeper than a table in the top-level object; a bound
        // keeps a hostile file from building a tree that is costly to walk.
        if (stack_.size() >= kMaxDepth) {
            errorOffset = readOffset() > 0 ? readOffset() - 1 : 0;
            syntaxError = "arrays or objects nested deeper than " + std::to_string(kMaxDepth) + " levels";
            return false;
        }
        Node& n = add(type, readOffset() > 0 ? readOffset() - 1 : 0);
        stack_.push_back(&n);
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    static constexpr std::size_t kMaxDepth = 16;
    const std::string& text_;
    const char** readTo_;
    std::vector<Node*> stack_;
};

// ---- errors

class Source {
public:
    Source(std::string name, std::string text) : name_(std::move(name)), text_(std::move(text)) {}
    const std::string& text() const { return text_; }

    [[noreturn]] void fail(std::size_t offset, const std::string& field, const std::string& message) const {
        std::string m = name_ + ":" + lineColumn(text_, offset) + ": ";
        if (!field.empty())
            m += field + ": ";
        throw AircraftFileError(m + message);
    }

private:
    std::string name_;
    std::string text_;
};

std::string shortest(double v) { return nlohmann::json(v).dump(); }

std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// ---- values into fields

const char* typeName(Node::Type t) {
    switch (t) {
        case Node::Object:
            return "an object";
        case Node::Array:
            return "an array";
        case Node::String:
            return "a string";
        case Node::Integer:
        case Node::Float:
            return "a number";
        case Node::Bool:
            return "true or false";
        case Node::Null:
            return "null";
    }
    return "a value";
}

std::string bounds(const fields::FieldInfo& f) {
    std::ostringstream s;
    s << f.min << " .. " << f.max;
    if (std::string(f.unit) != "1")
        s << " " << f.unit;
    return s.str();
}

double finiteNumber(const Source& src, const Node& n, const std::string& field, const fields::FieldInfo& f) {
    if (n.type != Node::Integer && n.type != Node::Float)
        src.fail(n.offset, field, std::string("takes a number, got ") + typeName(n.type));
    if (!std::isfinite(n.number))
        src.fail(n.offset, field, n.text + " is not a finite number");
    if (n.number < f.min || n.number > f.max)
        src.fail(n.offset, field, n.text + " lies outside " + bounds(f));
    return n.number;
}

template <class Int>
Int wholeNumber(const Source& src, const Node& n, const std::string& field, const fields::FieldInfo& f) {
    if (n.type == Node::Float)
        src.fail(n.offset, field, "takes a whole number, got " + n.text);
    if (n.type != Node::Integer)
        src.fail(n.offset, field, std::string("takes a whole number, got ") + typeName(n.type));
    if (!n.integerFits || n.number < f.min || n.number > f.max)
        src.fail(n.offset, field, n.text + " lies outside " + bounds(f));
    return static_cast<Int>(n.number);
}

// Reads one node into a member of whatever shape the list gives it.
template <class T>
void readMember(const Source& src, const Node& n, const std::string& field, const fields::FieldInfo& f, T& member) {
    if constexpr (std::is_same_v<T, double>) {
        member = finiteNumber(src, n, field, f);
    } else if constexpr (std::is_integral_v<T>) {
        member = wholeNumber<T>(src, n, field, f);
    } else {
        constexpr std::size_t size = std::is_array_v<T> ? std::extent_v<T> : 3;
        if (n.type != Node::Array)
            src.fail(n.offset, field,
                     std::string("takes an array of ") + std::to_string(size) + ", got " + typeName(n.type));
        if (n.items.size() != size)
            src.fail(n.offset, field,
                     "takes an array of " + std::to_string(size) + ", got " + std::to_string(n.items.size()) +
                         (n.items.size() == 1 ? " entry" : " entries"));
        if constexpr (std::is_array_v<T>) {
            for (std::size_t i = 0; i < size; ++i)
                readMember(src, n.items[i], field + "[" + std::to_string(i) + "]", f, member[i]);
        } else {
            readMember(src, n.items[0], field + "[0]", f, member.x);
            readMember(src, n.items[1], field + "[1]", f, member.y);
            readMember(src, n.items[2], field + "[2]", f, member.z);
        }
    }
}

// ---- the file

template <class R>
constexpr const char* kindOf() {
    return fields::isHelicopterRecord<R> ? "helicopter" : "aerodyne";
}

template <class R>
bool isField(const std::string& key) {
    bool found = false;
    R probe;
    fields::forEachField(probe, [&](const fields::FieldInfo& f, auto&) { found = found || key == f.name; });
    return found;
}

template <class R>
std::string suggestion(const std::string& key) {
    std::vector<std::string> names = {"format", "kind"};
    names.insert(names.end(), std::begin(kMetadataKeys), std::end(kMetadataKeys));
    R probe;
    fields::forEachField(probe, [&](const fields::FieldInfo& f, auto&) { names.push_back(f.name); });
    std::string best;
    std::size_t bestDistance = std::max<std::size_t>(2, key.size() / 3) + 1;
    for (const std::string& name : names) {
        const std::size_t d = editDistance(key, name);
        if (d < bestDistance) {
            best = name;
            bestDistance = d;
        }
    }
    return best.empty() ? "" : " (did you mean " + best + "?)";
}

const Node::Member* member(const Node& object, const char* key) {
    for (const Node::Member& m : object.members)
        if (m.key == key)
            return &m;
    return nullptr;
}

std::string stringValue(const Source& src, const Node::Member& m) {
    if (m.value.type != Node::String)
        src.fail(m.value.offset, m.key, std::string("takes a string, got ") + typeName(m.value.type));
    return m.value.text;
}

template <class R>
R parse(const Source& src, AircraftInfo& info) {
    const std::string& text = src.text();
    const char* readTo = text.data();
    Builder builder(text, &readTo);
    nlohmann::json::sax_parse(TrackingIterator(text.data(), &readTo),
                              TrackingIterator(text.data() + text.size(), &readTo), &builder);
    if (!builder.syntaxError.empty())
        src.fail(builder.errorOffset, builder.errorField, builder.syntaxError);
    const Node& root = builder.root;
    if (root.type != Node::Object)
        src.fail(root.offset, "", std::string("an aircraft file holds one JSON object, got ") + typeName(root.type));

    for (std::size_t i = 0; i < root.members.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (root.members[j].key == root.members[i].key)
                src.fail(root.members[i].offset, root.members[i].key,
                         "given twice (first at " + lineColumn(text, root.members[j].offset) + ")");

    const Node::Member* format = member(root, "format");
    if (!format)
        src.fail(root.offset, "format",
                 std::string("missing (an aircraft file begins with \"format\": \"") + kFormat + "\")");
    if (stringValue(src, *format) != kFormat)
        src.fail(format->value.offset, "format",
                 "unknown format \"" + format->value.text + "\" (this reader takes " + kFormat + ")");
    const Node::Member* kind = member(root, "kind");
    if (!kind)
        src.fail(root.offset, "kind", std::string("missing (\"helicopter\" or \"aerodyne\")"));
    const std::string k = stringValue(src, *kind);
    if (k != "helicopter" && k != "aerodyne")
        src.fail(kind->value.offset, "kind", "unknown kind \"" + k + "\" (\"helicopter\" or \"aerodyne\")");
    if (k != kindOf<R>())
        src.fail(kind->value.offset, "kind",
                 "the file describes " + std::string(k == "helicopter" ? "a helicopter" : "an aerodyne") +
                     ", read here as " + (fields::isHelicopterRecord<R> ? "a helicopter" : "an aerodyne"));

    R record;
    info = AircraftInfo();
    for (const Node::Member& m : root.members) {
        if (&m == format || &m == kind)
            continue;
        if (m.key == "name")
            info.name = stringValue(src, m);
        else if (m.key == "source")
            info.source = stringValue(src, m);
        else if (m.key == "description")
            info.description = stringValue(src, m);
        else if (m.key == "fuel_capacity")
            info.fuelCapacity = finiteNumber(src, m.value, m.key,
                                             fields::FieldInfo{"fuel_capacity", "kg", 0.0, AIAerodyneFM::kMaxFuel, ""});
        else {
            bool found = false;
            fields::forEachField(record, [&](const fields::FieldInfo& f, auto& field) {
                if (!found && m.key == f.name) {
                    found = true;
                    readMember(src, m.value, m.key, f, field);
                }
            });
            if (found)
                continue;
            if (!fields::isHelicopterRecord<R> && isField<AIHelicopterInit>(m.key))
                src.fail(m.offset, m.key, "a helicopter's field, not an aerodyne's");
            src.fail(m.offset, m.key, "unknown field" + suggestion<R>(m.key));
        }
    }
    return record;
}

std::string readText(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw AircraftFileError(path + ": is a directory, not an aircraft file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw AircraftFileError(path + ": cannot be opened (" + std::strerror(errno) + ")");
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad())
        throw AircraftFileError(path + ": cannot be read (" + std::strerror(errno) + ")");
    return s.str();
}

// ---- writing

template <class T>
std::string numbers(const T& member) {
    if constexpr (std::is_integral_v<T>) {
        return std::to_string(member);
    } else if constexpr (std::is_same_v<T, double>) {
        return shortest(member);
    } else if constexpr (std::is_array_v<T> && std::is_array_v<std::remove_extent_t<T>>) {
        // A table: one row a line.
        std::string s = "[";
        for (std::size_t i = 0; i < std::extent_v<T>; ++i)
            s += std::string(i ? "," : "") + "\n    " + numbers(member[i]);
        return s + "\n  ]";
    } else {
        std::string s = "[";
        bool first = true;
        fields::forEachNumber(member, [&](const double& v) {
            s += (first ? "" : ", ") + shortest(v);
            first = false;
        });
        return s + "]";
    }
}

template <class R>
std::string write(const R& record, const AircraftInfo& info) {
    std::string s = std::string("{\n  \"format\": \"") + kFormat + "\",\n  \"kind\": \"" + kindOf<R>() + "\"";
    auto line = [&s](const char* key, const std::string& value) { s += ",\n  \"" + std::string(key) + "\": " + value; };
    if (!info.name.empty())
        line("name", nlohmann::json(info.name).dump());
    if (!info.source.empty())
        line("source", nlohmann::json(info.source).dump());
    if (!info.description.empty())
        line("description", nlohmann::json(info.description).dump());
    if (info.fuelCapacity)
        line("fuel_capacity", shortest(*info.fuelCapacity));
    fields::forEachField(record,
                         [&](const fields::FieldInfo& f, const auto& member) { line(f.name, numbers(member)); });
    return s + "\n}\n";
}

}  // namespace

AIHelicopterInit readHelicopterInit(const std::string& path, AircraftInfo& info) {
    return parse<AIHelicopterInit>(Source(path, readText(path)), info);
}
AIAerodyneInit readAerodyneInit(const std::string& path, AircraftInfo& info) {
    return parse<AIAerodyneInit>(Source(path, readText(path)), info);
}
AIHelicopterInit parseHelicopterInit(const std::string& json, AircraftInfo& info) {
    return parse<AIHelicopterInit>(Source("<string>", json), info);
}
AIAerodyneInit parseAerodyneInit(const std::string& json, AircraftInfo& info) {
    return parse<AIAerodyneInit>(Source("<string>", json), info);
}

AIHelicopterInit readHelicopterInit(const std::string& path) {
    AircraftInfo info;
    return readHelicopterInit(path, info);
}
AIAerodyneInit readAerodyneInit(const std::string& path) {
    AircraftInfo info;
    return readAerodyneInit(path, info);
}
AIHelicopterInit parseHelicopterInit(const std::string& json) {
    AircraftInfo info;
    return parseHelicopterInit(json, info);
}
AIAerodyneInit parseAerodyneInit(const std::string& json) {
    AircraftInfo info;
    return parseAerodyneInit(json, info);
}

std::string toJson(const AIHelicopterInit& record, const AircraftInfo& info) { return write(record, info); }
std::string toJson(const AIAerodyneInit& record, const AircraftInfo& info) { return write(record, info); }
std::string toJson(const AIHelicopterInit& record) { return write(record, AircraftInfo()); }
std::string toJson(const AIAerodyneInit& record) { return write(record, AircraftInfo()); }

}  // namespace Tobrin
}  // namespace Karvex
