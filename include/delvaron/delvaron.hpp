// libdelvaron for C++: the C API of delvaron.h held by value, each failure
// thrown as a delvaron::error carrying the program's one-line message.
#pragma once

#include "delvaron/delvaron.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace delvaron {

// What went wrong, in the program's words; status() is the C API's.
class error : public std::runtime_error {
  public:
    error(int status, const std::string &what) : std::runtime_error(what), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

namespace detail {
inline void check(int status) {
    if (status == DELVARON_NO_MEMORY) throw std::bad_alloc();
    if (status != DELVARON_OK) throw error(status, delvaron_message());
}
// A text the library made, copied and freed.
inline std::string take(char *p, std::size_t n) {
    std::unique_ptr<char, void (*)(char *)> hold(p, delvaron_text_free);
    return p ? std::string(p, n) : std::string();
}
} // namespace detail

inline std::string version() {
    return delvaron_version();
}

// A figure the library computes, by its name in --check.
struct figure_info {
    std::string name, key, unit;
};
inline std::vector<figure_info> figures() {
    std::vector<figure_info> v;
    for (int i = 0; i < delvaron_figure_count(); ++i)
        v.push_back({delvaron_figure_name(i), delvaron_figure_key(i), delvaron_figure_unit(i)});
    return v;
}

// What a command gave: its exit status (0, or 1 for a condition unmet) and
// its standard output.
struct output {
    int status;
    std::string text;
};

class chain {
  public:
    // A file's chain (JSON or a capture), or one of n straight wires.
    static chain load(const std::string &path) {
        delvaron_chain *c = nullptr;
        detail::check(delvaron_load(path.c_str(), &c));
        return chain(c);
    }
    static chain read(const std::string &text, const std::string &name = "the chain") {
        delvaron_chain *c = nullptr;
        detail::check(delvaron_read(text.data(), text.size(), name.c_str(), &c));
        return chain(c);
    }
    static chain wires(int devices) {
        delvaron_chain *c = nullptr;
        detail::check(delvaron_wires(devices, &c));
        return chain(c);
    }

    chain(const chain &o) : h_(nullptr, delvaron_free) { *this = o; }
    chain &operator=(const chain &o) {
        if (this != &o) {
            delvaron_chain *c = nullptr;
            detail::check(delvaron_copy(o.h_.get(), &c));
            h_.reset(c);
        }
        return *this;
    }
    chain(chain &&) noexcept = default;
    chain &operator=(chain &&) noexcept = default;

    int devices() const { return delvaron_devices(h_.get()); }
    // As --set NAME=VALUE; throws and leaves the chain as it was on a fault.
    chain &set(const std::string &name, const std::string &value) {
        detail::check(delvaron_set(h_.get(), name.c_str(), value.c_str()));
        return *this;
    }
    // Empty for an input level never entered.
    std::optional<std::string> get(const std::string &name) const {
        char *t = nullptr;
        detail::check(delvaron_get(h_.get(), name.c_str(), &t));
        if (!t) return std::nullopt;
        std::string s = t;
        delvaron_text_free(t);
        return s;
    }
    std::string to_json() const {
        char *t = nullptr;
        std::size_t n = 0;
        detail::check(delvaron_to_json(h_.get(), &t, &n));
        return detail::take(t, n);
    }
    std::string to_capture() const {
        char *t = nullptr;
        std::size_t n = 0;
        detail::check(delvaron_to_capture(h_.get(), &t, &n));
        return detail::take(t, n);
    }
    // A figure at every device, unrounded; NaN where it is not known.
    std::vector<double> figure(const std::string &name) const {
        std::vector<double> v(static_cast<std::size_t>(devices()));
        detail::check(delvaron_figure(h_.get(), name.c_str(), v.data(), devices()));
        return v;
    }
    // A command of the program on this chain, by its options but for FILE.
    // A refusal throws; a condition unmet is status 1.
    output run(const std::vector<std::string> &options) const {
        std::vector<const char *> argv;
        for (const std::string &o : options)
            argv.push_back(o.c_str());
        char *t = nullptr;
        std::size_t n = 0;
        const int st = delvaron_run(h_.get(), argv.data(), static_cast<int>(argv.size()), &t, &n);
        std::string text = detail::take(t, n);
        if (st != DELVARON_UNMET) detail::check(st);
        return {st, std::move(text)};
    }
    output run(std::initializer_list<const char *> options) const {
        return run(std::vector<std::string>(options.begin(), options.end()));
    }
    // Trials first to first + count - 1 of the --monte-carlo run that
    // options ask for, each trial's own figures as delvaron_trials lays
    // them out.
    std::vector<double> trials(const std::vector<std::string> &options, long first,
                               long count) const {
        std::vector<const char *> argv;
        for (const std::string &o : options)
            argv.push_back(o.c_str());
        std::vector<double> v(static_cast<std::size_t>(count) *
                              static_cast<std::size_t>(devices()) *
                              static_cast<std::size_t>(delvaron_trial_figure_count()));
        detail::check(delvaron_trials(h_.get(), argv.data(), static_cast<int>(argv.size()), first,
                                      count, v.data()));
        return v;
    }
    // "svg", "svg-inline", "png" or "pdf".
    std::string picture(const std::string &format = "svg") const {
        char *t = nullptr;
        std::size_t n = 0;
        detail::check(delvaron_picture(h_.get(), format.c_str(), &t, &n));
        return detail::take(t, n);
    }

    const delvaron_chain *handle() const { return h_.get(); }

  private:
    explicit chain(delvaron_chain *c) : h_(c, delvaron_free) {}
    std::unique_ptr<delvaron_chain, void (*)(delvaron_chain *)> h_;
};

} // namespace delvaron
