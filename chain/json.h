// JSON in and out: the chain as {"id", "input": {"signal", "noise"},
// "devices": [...]}, described by doc/delvaron-chain.schema.json, and the
// documents the reports are written as. The one place that knows the JSON
// library, so that nothing else pays for compiling it.
#pragma once

#include "chain/chain.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A JSON value as a report builds it; an object keeps its keys in the order
// they were first set.
struct json_value {
    enum class kind { null, boolean, integer, number, text, array, object };
    kind k = kind::null;
    bool b = false;
    long long i = 0;
    double n = 0.0;
    std::string s;
    std::vector<json_value> items;                        // an array's
    std::vector<std::pair<std::string, json_value>> keys; // an object's

    json_value() = default;
    json_value(std::nullptr_t) {}
    json_value(bool v) : k(kind::boolean), b(v) {}
    json_value(int v) : k(kind::integer), i(v) {}
    json_value(long v) : k(kind::integer), i(v) {}
    json_value(double v) : k(kind::number), n(v) {}
    json_value(const char *v) : k(kind::text), s(v) {}
    json_value(std::string v) : k(kind::text), s(std::move(v)) {}
    // An object from its keys and values, in order.
    json_value(std::initializer_list<std::pair<std::string, json_value>> fields);

    static json_value array();
    // The value of key in an object, set to null if new; a null becomes an
    // object.
    json_value &operator[](const std::string &key);
    // Appends to an array; a null becomes one.
    void push_back(json_value v);
    // Indented by two, as every report writes it.
    std::string dump() const;
    // The same, laid out as it stands depth levels deep in a document
    // dump() writes: every line after the first indented by 2 * depth.
    std::string dump(int depth) const;
};

// A document too long to hold, written a piece at a time to put, laid out
// byte for byte as dump() lays out the whole: open an array or an object,
// put values into it (with a key, in an object), close it. Nothing is kept
// but which containers are open.
class json_stream {
  public:
    using sink = void (*)(void *to, std::string_view bytes);
    json_stream(sink put, void *to) : put_(put), to_(to) {}
    // The document's own array or object, or one within the open one
    // (key: its name in an object, ignored in an array).
    void open_array(const std::string &key = {});
    void open_object(const std::string &key = {});
    void value(const json_value &v) { value({}, v); }
    void value(const std::string &key, const json_value &v);
    // Ends the open array or object; the last one ends the document and its
    // line.
    void close();

  private:
    void start(const std::string &key);
    sink put_;
    void *to_;
    struct open {
        bool object;
        bool empty;
    };
    std::vector<open> open_;
};

// Reads a JSON chain whole. A device or a field left out is the straight
// wire's value, an input level left out or null one never entered. On a
// fault, false with one line in why: "/devices/2/gain: 140 is outside the
// limits, -100 to 100 dB", "/id: given twice", or where the text stops
// being JSON.
bool json_to_chain(std::string_view text, chain &c, std::string &why);
// Every field written, so that the chain reads back as itself.
json_value chain_to_json(const chain &c);
